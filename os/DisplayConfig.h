#pragma once
// The display configuration of the desktop, in the terms of the platform's display functions:
// display devices with their state flags, their modes, the current and the stored (registry)
// settings of each, changes of the settings, the restart prompt and the restart, and the
// placement of the desktop's top-level windows.
//
// The Linux backend models one machine per system root: its display devices and windows are
// seeded by os/DisplayTesting.h; every change-settings call is recorded and applied (stored
// settings, staged changes committed by the null call, attach and detach, primary), and each
// change of the current settings posts WM_DISPLAYCHANGE to the process's top-level windows. A
// restart is recorded, never performed.

#include "os/Window.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::os::display {

// DISPLAY_DEVICEA, 424 bytes.
struct DisplayDeviceRecord {
    std::uint32_t cb = sizeof(DisplayDeviceRecord);
    char deviceName[32] = {};
    char deviceString[128] = {};
    std::uint32_t stateFlags = 0;
    char deviceId[128] = {};
    char deviceKey[128] = {};
};
static_assert(sizeof(DisplayDeviceRecord) == 424);
static_assert(offsetof(DisplayDeviceRecord, deviceString) == 36);
static_assert(offsetof(DisplayDeviceRecord, stateFlags) == 164);
static_assert(offsetof(DisplayDeviceRecord, deviceId) == 168);
static_assert(offsetof(DisplayDeviceRecord, deviceKey) == 296);

inline constexpr std::uint32_t AttachedToDesktop = 0x1;
inline constexpr std::uint32_t PrimaryDevice = 0x4;
inline constexpr std::uint32_t MirroringDriver = 0x8;

// DEVMODEA with its display members, 156 bytes.
struct DevModeRecord {
    char deviceName[32] = {};
    std::uint16_t specVersion = 0;
    std::uint16_t driverVersion = 0;
    std::uint16_t size = sizeof(DevModeRecord);
    std::uint16_t driverExtra = 0;
    std::uint32_t fields = 0;
    std::int32_t positionX = 0;
    std::int32_t positionY = 0;
    std::uint32_t displayOrientation = 0;
    std::uint32_t displayFixedOutput = 0;
    std::int16_t color = 0;
    std::int16_t duplex = 0;
    std::int16_t yResolution = 0;
    std::int16_t ttOption = 0;
    std::int16_t collate = 0;
    char formName[32] = {};
    std::uint16_t logPixels = 0;
    std::uint32_t bitsPerPel = 0;
    std::uint32_t pelsWidth = 0;
    std::uint32_t pelsHeight = 0;
    std::uint32_t displayFlags = 0;
    std::uint32_t displayFrequency = 0;
    std::uint32_t icmMethod = 0;
    std::uint32_t icmIntent = 0;
    std::uint32_t mediaType = 0;
    std::uint32_t ditherType = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t panningWidth = 0;
    std::uint32_t panningHeight = 0;
};
static_assert(sizeof(DevModeRecord) == 156);
static_assert(offsetof(DevModeRecord, fields) == 40);
static_assert(offsetof(DevModeRecord, positionX) == 44);
static_assert(offsetof(DevModeRecord, bitsPerPel) == 104);
static_assert(offsetof(DevModeRecord, displayFrequency) == 120);

inline constexpr std::uint32_t FieldPosition = 0x00000020;
inline constexpr std::uint32_t FieldBitsPerPel = 0x00040000;
inline constexpr std::uint32_t FieldPelsWidth = 0x00080000;
inline constexpr std::uint32_t FieldPelsHeight = 0x00100000;
inline constexpr std::uint32_t FieldDisplayFrequency = 0x00400000;

inline constexpr std::int32_t CurrentSettings = -1;
inline constexpr std::int32_t RegistrySettings = -2;

inline constexpr std::uint32_t UpdateRegistry = 0x00000001;
inline constexpr std::uint32_t SetPrimary = 0x00000010;
inline constexpr std::uint32_t NoReset = 0x10000000;

inline constexpr std::int32_t ChangeSuccessful = 0;
inline constexpr std::int32_t ChangeRestart = 1;
inline constexpr std::int32_t ChangeFailed = -1;
inline constexpr std::int32_t ChangeBadMode = -2;
inline constexpr std::int32_t ChangeBadParam = -5;

inline constexpr std::uint32_t WmDisplayChange = 0x007E;

// EnumDisplayDevicesA: nonzero when a device is at the index (a null name lists the adapters).
int enumDisplayDevices(const char* deviceName, std::uint32_t index, DisplayDeviceRecord& device,
                       std::uint32_t flags);
// EnumDisplaySettingsA: mode number CurrentSettings, RegistrySettings or 0, 1, 2, ...
int enumDisplaySettings(const char* deviceName, std::int32_t modeNumber, DevModeRecord& mode);
// ChangeDisplaySettingsExA; a null name and mode apply what was staged in the registry.
std::int32_t changeDisplaySettings(const char* deviceName, const DevModeRecord* mode,
                                   window::WindowHandle window, std::uint32_t flags,
                                   void* parameter);

// SetupPromptReboot(no file queue, no owner, not scan-only): -1 on failure.
int promptReboot();

// SeShutdownPrivilege of the process's token enabled or disabled: 0, or the Win32 error of the
// failing step (1300 when the privilege is not held).
std::uint32_t setShutdownPrivilege(bool enabled);
// InitiateSystemShutdownA of the local machine, no message, restarting afterwards.
bool initiateRestart(std::uint32_t timeoutSeconds, bool forceApplicationsClosed);

// SendNotifyMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, "Environment"): every top-level
// window reads the environment again.
bool broadcastEnvironmentChange();

// WINDOWPLACEMENT, 44 bytes.
struct WindowPlacement {
    std::uint32_t length = sizeof(WindowPlacement);
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    std::int32_t minX = 0;
    std::int32_t minY = 0;
    std::int32_t maxX = 0;
    std::int32_t maxY = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};
static_assert(sizeof(WindowPlacement) == 44);

inline constexpr std::uint32_t ShowNormal = 1;
inline constexpr std::uint32_t ShowMaximized = 3;

// EnumWindows: the desktop's top-level windows, in the system's order.
std::vector<window::WindowHandle> topLevelWindows();
bool isWindowVisible(window::WindowHandle window);
bool getWindowPlacement(window::WindowHandle window, WindowPlacement& placement);
bool setWindowPlacement(window::WindowHandle window, const WindowPlacement& placement);

} // namespace vx::os::display
