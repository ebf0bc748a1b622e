/*
 * Checks a file's Authenticode signature through WinTrust without showing any dialog and returns
 * the raw status, where 0 means the signature was accepted. The narrow path is converted from the
 * ANSI code page first, because WinTrust takes wide paths.
 */
#include "os/FileSignature.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

namespace vx::os {

std::uint32_t verifyFileSignature(const std::string& path) {
    // Length -1 makes the count include the terminating null, so "a.exe" gives 6; 0 means the
    // conversion failed.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return ::GetLastError();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = wide.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // Revocation is checked for the whole certificate chain, not just the signer.
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID policy = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    // The verification's state is released whatever its result.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &policy, &data);
    return static_cast<std::uint32_t>(result);
}

} // namespace vx::os
