/*
 * Lists, classifies, installs and removes driver INF files through the Windows setup library. Each
 * function reports failure as false and leaves the reason in the thread's last error.
 */
#include "os/DriverStore.h"

#include "os/Error.h"

#include <windows.h>

#include <setupapi.h>

#include <cstring>

namespace vx::os::drivers {

// Call it first with a null buffer and size 0 to learn the required size in characters, then again
// with a buffer that large.
bool infFileList(wchar_t* buffer, std::uint32_t size, std::uint32_t& required) {
    DWORD needed = 0;
    const BOOL listed = SetupGetInfFileListW(nullptr, INF_STYLE_WIN4, buffer, size, &needed);
    required = needed;
    return listed != FALSE;
}

bool infClass(const std::wstring& inf, devices::Guid& guid) {
    ::GUID found{};
    // The class name is fetched only because the call demands a buffer; just the GUID is handed
    // back.
    wchar_t className[256] = {};
    if (!SetupDiGetINFClassW(inf.c_str(), &found, className, 256, nullptr))
        return false;
    std::memcpy(guid, &found, 16);
    return true;
}

bool uninstallOemInf(const std::wstring& name) {
    // Bound when called: systems before Windows 8 have no such entry.
    using Uninstall = BOOL(WINAPI*)(PCWSTR, DWORD, PVOID);
    const HMODULE library = LoadLibraryW(L"setupapi.dll");
    if (library == nullptr)
        return false;
    const auto entry = reinterpret_cast<Uninstall>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "SetupUninstallOEMInfW")));
    BOOL done = FALSE;
    DWORD error = ERROR_PROC_NOT_FOUND;
    if (entry != nullptr) {
        // The force flag removes the INF even while devices still use it.
        done = entry(name.c_str(), SUOI_FORCEDELETE, nullptr);
        error = GetLastError();
    }
    FreeLibrary(library);
    // Restored last because FreeLibrary may overwrite the reason. If the entry is absent, the
    // caller sees ERROR_PROC_NOT_FOUND.
    SetLastError(error);
    return done != FALSE;
}

bool copyOemInf(const std::wstring& infPath, std::wstring& destination) {
    wchar_t buffer[520] = {};
    if (!SetupCopyOEMInfW(infPath.c_str(), nullptr, SPOST_NONE, 0, buffer, 520, nullptr, nullptr))
        return false;
    buffer[519] = L'\0';
    destination = buffer;
    return true;
}

} // namespace vx::os::drivers
