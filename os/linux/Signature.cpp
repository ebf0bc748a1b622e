/*
 * Answers trust and signer questions about files by looking them up in a text file of records,
 * with no cryptography involved. A query turns the path into a native one, hashes the file's
 * current contents, and asks findRecord for a record by path and then by digest. Comparing the
 * recorded digest with the fresh one is what tells a changed file from an intact one. The record
 * file is parsed anew on every lookup, so nothing is cached between calls.
 */
#include "os/Signature.h"

#include "os/Error.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/SignatureModel.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/Utf8Names.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace vx::os {

namespace linux_backend::signature {
namespace {

// Held by findRecord and storeRecord for their whole run, because a store truncates and rewrites
// the file and a lookup in between would see only part of it. signatureLines does not lock by
// itself, and the mutex is not recursive, so its caller must hold the lock exactly once.
std::mutex signatureLock;

std::string signatureFile() {
    return systemRoot() + "/signatures";
}

struct SignatureLine {
    std::string native;
    SignatureRecord record;
};

// A file that does not exist gives an empty list, and a line with fewer than three fields is
// skipped. Order is kept, which decides between records with equal digests.
std::vector<SignatureLine> signatureLines() {
    std::vector<SignatureLine> lines;
    std::ifstream input(signatureFile());
    std::string text;
    while (std::getline(input, text)) {
        std::istringstream fields(text);
        SignatureLine line;
        std::string result;
        std::string digest;
        if (!std::getline(fields, line.native, '\t') || !std::getline(fields, result, '\t') ||
            !std::getline(fields, digest, '\t'))
            continue;
        // The signer takes the rest of the line, so it may be empty or contain tabs; the path may
        // not.
        std::getline(fields, line.record.signer);
        line.record.result = static_cast<std::uint32_t>(std::stoul(result, nullptr, 16));
        line.record.digest = std::stoull(digest, nullptr, 16);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

bool contentDigest(const std::string& native, std::uint64_t& digest) {
    std::ifstream input(native, std::ios::binary);
    if (!input)
        return false;
    // FNV-1a over every byte: any change of the contents changes it.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    char buffer[4096];
    // The last block is usually short: read then fails although gcount is positive. A file of 5000
    // bytes gives blocks of 4096 and 904, then a count of 0 ends the loop. An empty file succeeds
    // with the start value as its digest.
    while (input.read(buffer, sizeof buffer) || input.gcount() > 0) {
        for (std::streamsize at = 0; at < input.gcount(); ++at)
            hash = (hash ^ static_cast<unsigned char>(buffer[at])) * 0x100000001B3ull;
    }
    digest = hash;
    return true;
}

bool findRecord(const std::string& native, std::uint64_t digest, SignatureRecord& record) {
    std::lock_guard guard(signatureLock);
    const std::vector<SignatureLine> lines = signatureLines();
    for (const SignatureLine& line : lines) {
        // The file's own record wins even when its digest is out of date; verifyTrust needs that
        // to report a bad digest.
        if (line.native == native) {
            record = line.record;
            return true;
        }
    }
    for (const SignatureLine& line : lines) {
        if (line.record.digest == digest) {
            record = line.record;
            return true;
        }
    }
    return false;
}

bool storeRecord(const std::string& native, const SignatureRecord& record) {
    std::lock_guard guard(signatureLock);
    std::vector<SignatureLine> lines = signatureLines();
    // Dropping the old entry first keeps at most one record per path.
    std::erase_if(lines, [&](const SignatureLine& line) { return line.native == native; });
    if (record.result != os::signature::TrustNoSignature)
        lines.push_back({native, record});
    std::ofstream output(signatureFile(), std::ios::trunc);
    for (const SignatureLine& line : lines) {
        std::ostringstream text;
        text << line.native << '\t' << std::hex << line.record.result << '\t' << line.record.digest
             << '\t' << line.record.signer << '\n';
        output << text.str();
    }
    // Flushing here lets a failed write show in the result; the destructor would lose it.
    return static_cast<bool>(output.flush());
}

} // namespace linux_backend::signature

namespace signature {

TrustAnswer verifyTrust(const std::wstring& path) {
    TrustAnswer answer;
    std::string native;
    std::uint64_t digest = 0;
    linux_backend::signature::SignatureRecord record;
    if (!linux_backend::files::nativePath(path, native) ||
        !linux_backend::signature::contentDigest(native, digest)) {
        // WinVerifyTrust cannot open the file: no subject it knows how to read.
        answer.result = TrustSubjectFormUnknown;
        answer.lastError = ErrorFileNotFound;
    } else if (!linux_backend::signature::findRecord(native, digest, record)) {
        answer.result = TrustNoSignature;
        answer.lastError = TrustNoSignature;
    } else if (record.digest != digest) {
        // Only a record found by path can get here, since one found by digest matches by
        // definition. An edited signed file lands here, while an unedited copy under another path
        // takes the recorded result.
        answer.result = TrustBadDigest;
        answer.lastError = TrustBadDigest;
    } else {
        answer.result = record.result;
        answer.lastError = record.result;
    }
    setLastError(answer.lastError);
    return answer;
}

TrustAnswer verifyTrust(const std::string& path) {
    return verifyTrust(linux_backend::wideName(path));
}

bool signerName(const std::string& path, std::wstring& name, const char*& step) {
    return signerName(linux_backend::wideName(path), name, step);
}

// The step is set before anything can fail, so every return leaves it valid; the name is written
// only on success.
bool signerName(const std::wstring& path, std::wstring& name, const char*& step) {
    step = "CryptQueryObject";
    std::string native;
    std::uint64_t digest = 0;
    linux_backend::signature::SignatureRecord record;
    if (!linux_backend::files::nativePath(path, native))
        return false;
    if (!linux_backend::signature::contentDigest(native, digest)) {
        setLastError(ErrorFileNotFound);
        return false;
    }
    // The signer is read from the embedded signature whether or not it is trusted.
    if (!linux_backend::signature::findRecord(native, digest, record) || record.signer.empty()) {
        setLastError(CryptNoMatch);
        return false;
    }
    name = linux_backend::wideName(record.signer);
    return true;
}

} // namespace signature

} // namespace vx::os
