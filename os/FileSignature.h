#pragma once
// Whether a file carries a valid signature of a trusted publisher.

#include <cstdint>
#include <string>

namespace vx::os {

// The signature error of a file without one (TRUST_E_NOSIGNATURE).
constexpr std::uint32_t TrustNoSignature = 0x800B0100;

// WinVerifyTrust with the generic Authenticode policy, without user interface, checking the
// whole chain for revocation: 0 when the file at that native path is signed and trusted,
// otherwise the policy's error (TrustNoSignature, TRUST_E_BAD_DIGEST, ...).
//
// Linux has no Authenticode: every file answers TrustNoSignature, so that a caller that requires
// a signature never loads an unchecked file; tests give such a caller a trust model of their own.
std::uint32_t verifyFileSignature(const std::string& path);

} // namespace vx::os
