/*
 * Wraps the Win32 calls for display modes, restarting and top-level windows so that callers can
 * use this project's own record types. The display and placement wrappers hand the caller's record
 * straight to Windows by pointer cast, with no copying or conversion, so those records must share
 * the Windows layout byte for byte. Restarting takes two steps in order:
 * setShutdownPrivilege(true) must return 0 before initiateRestart can succeed on the local
 * machine. Nothing is kept between calls.
 */
#include "os/DisplayConfig.h"

#include "os/Error.h"

#include <windows.h>

#include <setupapi.h>

namespace vx::os::display {

// The casts below are valid only while these hold. Equal sizes alone would not notice two fields
// swapped inside the record, so the offsets of the mode fields are checked as well.
static_assert(sizeof(DISPLAY_DEVICEA) == sizeof(DisplayDeviceRecord));
static_assert(sizeof(DEVMODEA) == sizeof(DevModeRecord));
static_assert(sizeof(WINDOWPLACEMENT) == sizeof(WindowPlacement));
static_assert(offsetof(DEVMODEA, dmFields) == offsetof(DevModeRecord, fields));
static_assert(offsetof(DEVMODEA, dmBitsPerPel) == offsetof(DevModeRecord, bitsPerPel));
static_assert(offsetof(DEVMODEA, dmPelsWidth) == offsetof(DevModeRecord, pelsWidth));
static_assert(offsetof(DEVMODEA, dmDisplayFrequency) == offsetof(DevModeRecord, displayFrequency));

namespace {

// The context is the address of the vector owned by topLevelWindows. Returning TRUE keeps the
// enumeration going; FALSE would end it after this window.
BOOL CALLBACK displayCollectWindow(HWND window, LPARAM context) {
    reinterpret_cast<std::vector<window::WindowHandle>*>(context)->push_back(window);
    return TRUE;
}

} // namespace

// The caller must set the record's size member first, because Windows reads it and nothing here
// fills it in. Counting the index up from 0 until the result is 0 walks the list.
int enumDisplayDevices(const char* deviceName, std::uint32_t index, DisplayDeviceRecord& device,
                       std::uint32_t flags) {
    return EnumDisplayDevicesA(deviceName, index, reinterpret_cast<DISPLAY_DEVICEA*>(&device),
                               flags);
}

int enumDisplaySettings(const char* deviceName, std::int32_t modeNumber, DevModeRecord& mode) {
    // The cast lets the special negative mode numbers through: -1 becomes 0xFFFFFFFF, which is
    // ENUM_CURRENT_SETTINGS.
    return EnumDisplaySettingsA(deviceName, static_cast<DWORD>(modeNumber),
                                reinterpret_cast<DEVMODEA*>(&mode));
}

// Returns the DISP_CHANGE code unchanged: 0 is success, 1 means a restart is needed, and negative
// values are failures. A null mode with flags 0 returns to the settings stored in the registry.
std::int32_t changeDisplaySettings(const char* deviceName, const DevModeRecord* mode,
                                   window::WindowHandle window, std::uint32_t flags,
                                   void* parameter) {
    // The record is only read; the platform's declaration merely lacks the const.
    return ChangeDisplaySettingsExA(deviceName,
                                    const_cast<DEVMODEA*>(reinterpret_cast<const DEVMODEA*>(mode)),
                                    static_cast<HWND>(window), flags, parameter);
}

int promptReboot() {
    // Without a file queue, Windows assumes a reboot is needed and asks the user. The scan-only
    // argument must then be FALSE.
    return SetupPromptReboot(nullptr, nullptr, FALSE);
}

std::uint32_t setShutdownPrivilege(bool enabled) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return GetLastError();
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
    std::uint32_t error = 0;
    if (!LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) {
        error = GetLastError();
    } else {
        // AdjustTokenPrivileges can report success without changing anything, so its return value
        // is not enough. The last error is cleared first and read on both paths; a token lacking
        // the privilege gives 1300 here, not 0.
        SetLastError(0);
        if (!AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr))
            error = GetLastError();
        else
            error = GetLastError(); // ERROR_NOT_ALL_ASSIGNED when the privilege is not held
    }
    // The error was saved beforehand, since closing the handle may overwrite it.
    CloseHandle(token);
    return error;
}

bool initiateRestart(std::uint32_t timeoutSeconds, bool forceApplicationsClosed) {
    // The final TRUE asks for a restart instead of a plain shutdown. The null machine name means
    // this computer.
    return InitiateSystemShutdownA(nullptr, nullptr, timeoutSeconds, forceApplicationsClosed,
                                   TRUE) != 0;
}

bool broadcastEnvironmentChange() {
    // Does not wait for windows of other threads to handle the message, so true means it was sent,
    // not that anyone has acted on it.
    return SendNotifyMessageW(HWND_BROADCAST, WM_WININICHANGE, 0,
                              reinterpret_cast<LPARAM>(L"Environment")) == 1;
}

// The handles are a snapshot; a window may be destroyed before the caller uses its handle.
std::vector<window::WindowHandle> topLevelWindows() {
    std::vector<window::WindowHandle> windows;
    EnumWindows(displayCollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool isWindowVisible(window::WindowHandle window) {
    return IsWindowVisible(static_cast<HWND>(window)) != 0;
}

// As with the display records, the caller sets the length member before the call.
bool getWindowPlacement(window::WindowHandle window, WindowPlacement& placement) {
    return GetWindowPlacement(static_cast<HWND>(window),
                              reinterpret_cast<WINDOWPLACEMENT*>(&placement)) != 0;
}

bool setWindowPlacement(window::WindowHandle window, const WindowPlacement& placement) {
    return SetWindowPlacement(static_cast<HWND>(window),
                              reinterpret_cast<const WINDOWPLACEMENT*>(&placement)) != 0;
}

} // namespace vx::os::display
