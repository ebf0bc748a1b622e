#pragma once
// Authenticode signatures of files: whether the system trusts a file's signature, and who signed
// it. The Linux backend models both per file (os/Testing.h sets a file's signature); a file
// changed after that no longer matches its signature, as on Windows.

#include <cstdint>
#include <string>

namespace vx::os::signature {

inline constexpr std::uint32_t TrustBadDigest = 0x80096010;
inline constexpr std::uint32_t TrustNoSignature = 0x800B0100;
inline constexpr std::uint32_t TrustSubjectFormUnknown = 0x800B0003;
inline constexpr std::uint32_t TrustProviderUnknown = 0x800B0001;
inline constexpr std::uint32_t TrustExplicitDistrust = 0x800B0111;
inline constexpr std::uint32_t TrustUntrustedRoot = 0x800B0109;
// CRYPT_E_NO_MATCH: the file has no embedded signature to read a signer from.
inline constexpr std::uint32_t CryptNoMatch = 0x80092009;

struct TrustAnswer {
    // WinVerifyTrust's result: 0 trusted, else a TRUST_E_ or CERT_E_ code.
    std::uint32_t result = 0;
    // The thread's last error right after the verification, which tells kinds of "not signed"
    // apart.
    std::uint32_t lastError = 0;
};

// WinVerifyTrust with WINTRUST_ACTION_GENERIC_VERIFY_V2 on the file: no user interface, no
// revocation checks; the verification state is released before it returns.
TrustAnswer verifyTrust(const std::wstring& path);
// The same for a path in the system's narrow encoding (the ANSI code page on Windows, UTF-8
// here).
TrustAnswer verifyTrust(const std::string& path);

// The simple display name of the certificate of the first signer of the file's embedded PKCS #7
// signature (CryptQueryObject, CryptMsgGetParam, CertFindCertificateInStore, CertGetNameStringW);
// false with lastError() set when any step fails. step names the step that failed.
bool signerName(const std::wstring& path, std::wstring& name, const char*& step);
// The same for a path in the system's narrow encoding.
bool signerName(const std::string& path, std::wstring& name, const char*& step);

} // namespace vx::os::signature
