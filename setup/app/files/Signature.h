#pragma once
// The Authenticode checks the installer makes before it runs a program or installs a driver
// package it has unpacked: whether the system trusts a file's signature, and who signed it.
// Neither shows anything to the user; failures are logged.

#include <string>

namespace vx::tk::installer {

// The maker's signing names, compared exactly (whole text, letter case included).
inline constexpr const wchar_t* MakerSignerName = L"Vextrel Technologies Ltd";
inline constexpr const wchar_t* MakerTestSignerName = L"Vextrel Test Signing";

class Signature {
public:
    // The simple display name of the certificate that signed the file's embedded signature;
    // empty text (logged) when it cannot be read. Says nothing about trust.
    static std::wstring fileSignedBy(const std::wstring& path);

    // WinVerifyTrust's generic Authenticode verification; on false the calling thread's last
    // error holds the verification result.
    static bool isSignedFileTrusted(const std::wstring& path);
};

// True when the system trusts the file's signature and its signer is the expected name: a
// display name can be put in any certificate, so the name alone proves nothing.
bool isSignedBy(const std::wstring& path, const std::wstring& expected);

// isSignedBy the production name; builds other than release ones also accept the test name.
bool isSignedByMaker(const std::wstring& path);

} // namespace vx::tk::installer
