#pragma once
// The tray utility's desktop through the platform layer: its hidden main window, the
// notification-area icon and menu, message boxes, processes and the single-instance mutex.

#include "monitor-tools/tray/TrayShell.h"
#include "os/Handle.h"
#include "os/Window.h"

namespace vx::app::tray {

class OsTrayShell final : public ITrayShell {
public:
    OsTrayShell();
    ~OsTrayShell() override;

    std::string programPath() const override;
    void startHiddenProgram(const std::string& path) override;
    void terminateStartedProgram() override;
    bool claimSingleInstance(const std::string& name) override;
    void releaseSingleInstance() override;
    bool startHiddenTool(const std::string& path, const std::string& parameters) override;
    void sleep(std::uint32_t milliseconds) override;
    bool createMainWindow(ITrayWindowEvents& events) override;
    void destroyMainWindow() override;
    bool taskbarExists() const override;
    void addTrayIcon() override;
    void removeTrayIcon() override;
    void showMenu(const std::vector<TrayMenuItem>& items) override;
    void showWarning(const std::string& text, const std::string& caption) override;
    void showAbout() override;
    int runMessageLoop() override;
    void postQuit(int code) override;

private:
    static std::intptr_t procedure(os::window::WindowHandle window, std::uint32_t message,
                                   std::uintptr_t wParam, std::intptr_t lParam);

    os::OwnedHandle child_;
    os::OwnedHandle mutex_;
    // The registered class, unregistered with the shell.
    std::u16string className_;
    os::window::WindowHandle window_ = nullptr;
    bool iconShown_ = false;
    ITrayWindowEvents* events_ = nullptr;
};

} // namespace vx::app::tray
