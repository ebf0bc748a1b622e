#pragma once
// The Windows calls that read and change the display configuration, behind one interface:
// display devices and their modes, display settings changes, the restart prompt and the restart,
// windows moved back onto the screen, and the environment-change broadcast. Its implementation
// also owns a hidden window on a thread of its own ("DesktopMessageWindowController") that hears
// the system's display-change message and publishes it as an OSChangeEvent.
//
// The display calls run on the caller's thread; OSChangeEvent handlers run on the window thread,
// one after another, under the source's lock. Every subscriber unsubscribes before the interface
// goes.

#include "core/sys/engines/StateMachine.h"
#include "core/sys/libutils/event/EventTemplate.h"
#include "os/DisplayConfig.h"
#include "setup/support/display/DesktopMode.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::sys::display {

// Value 1: the display settings of the system changed.
struct OSChangeEvent {
    std::int32_t value = 0;
};
inline constexpr std::int32_t DisplaySettingsChanged = 1;

namespace ApiAvailability {
enum Enum : int {
    Unknown = 0,
    Available = 1,
    Unavailable = 2,
};
} // namespace ApiAvailability

class IWin32DesktopApi : public EventTemplate<OSChangeEvent>::Source,
                         public virtual StateMachine<ApiAvailability::Enum> {
public:
    using OSChangeSource = EventTemplate<OSChangeEvent>::Source;

    // The source of OSChangeEvent (the interface has a second one, of its state changes).
    OSChangeSource& osChanges() { return *this; }

    // Each display call is tried once directly and, when it fails, once more on the interactive
    // desktop.
    virtual int getDisplaySettings(const char* deviceName, std::int32_t modeNumber,
                                   os::display::DevModeRecord& devmode) = 0;
    virtual int getDisplayDevice(const char* deviceName, std::uint32_t index,
                                 os::display::DisplayDeviceRecord& displayDevice,
                                 std::uint32_t flags) = 0;
    virtual std::int32_t changeDisplaySettings(const char* deviceName,
                                               const os::display::DevModeRecord* devmode,
                                               os::window::WindowHandle window, std::uint32_t flags,
                                               void* parameter) = 0;
    // The system's restart prompt; false when it could not be shown.
    virtual bool promptReboot() = 0;
    // True when a restart has been initiated.
    virtual bool restartSystem() { return false; }
    // Appends every mode of the device in the system's order; always true.
    virtual bool listDisplayModes(const char* deviceName, std::vector<DesktopMode>& modes) = 0;
    // Moves visible top-level windows that lie on no attached display to the origin; 0.
    virtual int recoverOffscreenWindows() = 0;
    virtual bool broadcastEnvironmentChange() = 0;
};

// Null class name: the default class of the core's hidden windows.
std::unique_ptr<IWin32DesktopApi> createWin32DesktopApi(const char16_t* className);

} // namespace vx::sys::display
