#pragma once
// The tray utility: its start (command line, settings, the on-screen display program, single
// instance, window, icon, add-on connection and pump thread), its window's commands and menu,
// and its orderly end.

#include "monitor-tools/tray/AnnexMonLoadNotifier.h"
#include "monitor-tools/tray/TrayRules.h"
#include "monitor-tools/tray/TrayShell.h"

#include <string>
#include <vector>

namespace vx::app::tray {

class TrayApp final : private ITrayWindowEvents {
public:
    static constexpr std::uint32_t TaskbarPollMs = 5000;
    static constexpr std::uint32_t TaskbarSettleMs = 1000;
    static constexpr std::uint32_t TaskToolWaitMs = 3000;
    static constexpr std::uint32_t RightButtonUp = 0x0205;
    static constexpr std::uint32_t LeftButtonUp = 0x0202;

    // The process's add-on loader must exist while the application runs.
    explicit TrayApp(ITrayShell& shell);

    // The whole run for the program's argument text; answers the program's result.
    int run(const std::string& arguments);

    const TraySettings& settings() const { return settings_; }

private:
    void onCommand(std::uint32_t command) override;
    void onTrayCallback(std::uintptr_t iconId, std::intptr_t mouseMessage) override;
    void onCloseOrDestroy() override;

    bool registerScheduledTask(bool registering, const std::string& arguments);
    void addTrayIcon();
    std::string siblingPath(const char* fileName) const;

    ITrayShell& shell_;
    TraySettings settings_;
    std::string settingsPath_;
    std::vector<std::uint32_t> pids_;
};

} // namespace vx::app::tray
