/*
 * Verifies a file's embedded signature and reads its signer's name through the os layer, turning
 * failures into log lines. The two free functions combine these answers: a file passes only when
 * the trust check succeeds and the signer's name equals the expected one. No state is kept between
 * calls, but the thread's last error carries the reason of a failed trust check, so the order of
 * logging and error calls matters.
 */
#include "setup/app/files/Signature.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/Signature.h"

#include <iomanip>

namespace vx::tk::installer {

namespace {

// Set by the build: 1 outside release builds, whose test packages are signed with the test
// certificate.
constexpr bool SignatureAcceptsTestSigner = VX_ACCEPT_TEST_SIGNER != 0;

struct SignatureHex {
    std::uint32_t value;
};

// Setw lasts for one output only, while base, case and fill stay set on the stream, so these are
// put back to decimal, lower case and blank. The value 5 prints as 0x00000005.
std::ostream& operator<<(std::ostream& stream, SignatureHex hex) {
    return stream << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
                  << hex.value << std::dec << std::nouppercase << std::setfill(' ');
}

} // namespace

std::wstring Signature::fileSignedBy(const std::wstring& path) {
    std::wstring name;
    const char* step = "";
    if (os::signature::signerName(path, name, step))
        return name;
    // Read before the log object is made, since calls made for logging could replace the thread's
    // last error.
    const std::uint32_t error = os::lastError();
    const sys::Logger::Logged log("Signature::fileSignedBy", sys::toNarrow(path));
    VX_LOG_AT(log, sys::Logger::Error) << "no signer of " << sys::toNarrow(path) << ": " << step
                                       << " failed, err=" << SignatureHex{error};
    return {};
}

bool Signature::isSignedFileTrusted(const std::wstring& path) {
    const os::signature::TrustAnswer answer = os::signature::verifyTrust(path);
    if (answer.result == 0)
        return true;
    const sys::Logger::Logged log("Signature::isSignedFileTrusted", sys::toNarrow(path));
    const std::string file = sys::toNarrow(path);
    // The cases differ only in the text they log; each one goes on to the same failure return
    // below.
    switch (answer.result) {
    case os::signature::TrustBadDigest:
        VX_LOG_AT(log, sys::Logger::Error)
            << "the contents of " << file << " do not match its signature";
        break;
    case os::signature::TrustNoSignature:
        // This result alone does not tell a file without a signature from one that could not be
        // examined, so the last error captured with it picks the message.
        if (answer.lastError == os::signature::TrustNoSignature)
            VX_LOG_AT(log, sys::Logger::Error) << file << " is not signed";
        else if (answer.lastError == os::signature::TrustSubjectFormUnknown)
            VX_LOG_AT(log, sys::Logger::Error)
                << "the form of " << file << " is unknown to the trust provider: not signed";
        else if (answer.lastError == os::signature::TrustProviderUnknown)
            VX_LOG_AT(log, sys::Logger::Error) << "no trust provider knows this file: not signed";
        else
            VX_LOG_AT(log, sys::Logger::Error) << "an unknown error while verifying " << file
                                               << ": err=" << SignatureHex{answer.lastError};
        break;
    case os::signature::TrustExplicitDistrust:
        VX_LOG_AT(log, sys::Logger::Error)
            << "the signature of " << file << " is present but explicitly distrusted";
        break;
    default:
        VX_LOG_AT(log, sys::Logger::Error)
            << "verifying " << file << " failed: " << SignatureHex{answer.result};
        break;
    }
    // Set after the logging, which could otherwise overwrite the value the caller is to read.
    os::setLastError(answer.result);
    return false;
}

// The trust check runs first, and when it fails the name is not read. An unreadable name comes
// back empty and so fails against a non-empty expected name.
bool isSignedBy(const std::wstring& path, const std::wstring& expected) {
    return Signature::isSignedFileTrusted(path) && Signature::fileSignedBy(path) == expected;
}

bool isSignedByMaker(const std::wstring& path) {
    if (isSignedBy(path, MakerSignerName))
        return true;
    // With the constant false the second check is never run. With it true, a file that fails the
    // first check is verified again, so an untrusted file is logged twice.
    return SignatureAcceptsTestSigner && isSignedBy(path, MakerTestSignerName);
}

} // namespace vx::tk::installer
