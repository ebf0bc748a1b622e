#pragma once
// The signature model: per file (by native path under the system root) the trust result and
// signer a test gave it, and a digest of the contents it had then. Kept in the text file
// "signatures" of the system root, one "path<TAB>result<TAB>digest<TAB>signer" a line.

#include <cstdint>
#include <string>

namespace vx::os::linux_backend::signature {

struct SignatureRecord {
    std::uint32_t result = 0;
    std::uint64_t digest = 0;
    std::string signer;
};

// The digest of the file's contents; false when it cannot be read.
bool contentDigest(const std::string& native, std::uint64_t& digest);
// The record of the file; else, as an embedded signature travels with a file's bytes, the
// record of another file whose signed contents have this digest. False when there is none.
bool findRecord(const std::string& native, std::uint64_t digest, SignatureRecord& record);
// Replaces the file's record; a result of TrustNoSignature removes it.
bool storeRecord(const std::string& native, const SignatureRecord& record);

} // namespace vx::os::linux_backend::signature
