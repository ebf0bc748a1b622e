#pragma once
// The interface over the platform's display functions, with the hidden window that hears display
// changes.

#include "setup/support/display/OSChangeForwarder.h"
#include "setup/support/display/Win32DesktopApi.h"

#include <cstdint>
#include <memory>

namespace vx::sys::display {

class DesktopMessageWindowController;

class Win32DesktopApiStdImpl : public IWin32DesktopApi {
public:
    // The window thread has this long to make its window; without one the interface still works
    // but hears no display change.
    static constexpr std::uint32_t WindowWaitMs = 10000;

    explicit Win32DesktopApiStdImpl(const char16_t* className);
    ~Win32DesktopApiStdImpl() override;

    int getDisplaySettings(const char* deviceName, std::int32_t modeNumber,
                           os::display::DevModeRecord& devmode) override;
    int getDisplayDevice(const char* deviceName, std::uint32_t index,
                         os::display::DisplayDeviceRecord& displayDevice,
                         std::uint32_t flags) override;
    std::int32_t changeDisplaySettings(const char* deviceName,
                                       const os::display::DevModeRecord* devmode,
                                       os::window::WindowHandle window, std::uint32_t flags,
                                       void* parameter) override;
    bool promptReboot() override;
    // Enables the shutdown privilege, asks for a restart without a delay and without closing
    // applications by force (they may still save their work), and disables the privilege again,
    // also when the request fails.
    bool restartSystem() override;
    bool listDisplayModes(const char* deviceName, std::vector<DesktopMode>& modes) override;
    int recoverOffscreenWindows() override;
    bool broadcastEnvironmentChange() override;

    // Whether the window thread made its window.
    bool hasWindow() const { return hasWindow_; }

private:
    OSChangeForwarder forwarder_{osChanges()};
    std::unique_ptr<DesktopMessageWindowController> controller_;
    bool hasWindow_ = false;
};

} // namespace vx::sys::display
