/*
 * Carries the tray program from launch to exit. The start mode chosen from the arguments decides
 * how the settings are obtained and whether the run continues; the mutex, window and icon are then
 * acquired in that order and given up when the message loop ends. While the loop runs, the window
 * calls back into the private event methods, which change the settings in memory and write the
 * changed switch to the settings file.
 */
#include "monitor-tools/tray/TrayApp.h"

#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/UsbPids.h"
#include "monitor-tools/tray/ApiPumpThread.h"
#include "os/Files.h"
#include "os/Paths.h"

#include <memory>

namespace vx::app::tray {

namespace {
constexpr std::uint32_t Tq415Pid = 0x0100FF03;
} // namespace

TrayApp::TrayApp(ITrayShell& shell) : shell_(shell) {}

// Cutting the file name's length off the end of the program path leaves its directory: a
// 20-character path with an 8-character name keeps the first 12.
std::string TrayApp::siblingPath(const char* fileName) const {
    const std::string program = shell_.programPath();
    const std::string name = os::fileNameOf(program);
    return os::joinPath(program.substr(0, program.size() - name.size()), fileName);
}

int TrayApp::run(const std::string& arguments) {
    settingsPath_ = siblingPath("VXSetting.ini");
    const std::string osdPath = siblingPath("Annex_OSD.exe");
    switch (startModeOf(arguments)) {
    case StartMode::Install:
        shell_.startHiddenProgram(osdPath);
        // Installing writes the defaults over any existing file, with automatic brightness off. A
        // normal start writes them only when the file is missing, and with it on.
        settings_.apply(monitortools::writeDefaultSettings(settingsPath_, false));
        registerScheduledTask(true, "");
        break;
    case StartMode::Remove:
        // Nothing else starts; the removal succeeded when its tool ran.
        return registerScheduledTask(false, "") ? 0 : 1;
    case StartMode::Normal:
        shell_.startHiddenProgram(osdPath);
        if (os::fileExists(settingsPath_))
            settings_.apply(monitortools::readSettings(settingsPath_));
        else
            settings_.apply(monitortools::writeDefaultSettings(settingsPath_, true));
        break;
    }

    // The display program is already running here, so a second instance must end the one it has
    // just started. No release is needed, because a failed claim holds nothing.
    if (!shell_.claimSingleInstance(SingleInstanceMutex)) {
        shell_.terminateStartedProgram();
        return 0;
    }
    pids_ = {Tq415Pid};
    annex::scanUsbPids(pids_);
    if (!shell_.createMainWindow(*this)) {
        shell_.terminateStartedProgram();
        shell_.releaseSingleInstance();
        return 0;
    }
    addTrayIcon();

    int result = 0;
    {
        AnnexMonLoadNotifier notifier(pids_, settings_);
        ApiPumpThread pump;
        // A pump that does not start is only logged; the icon and menu still work.
        if (!pump.start())
            annex::diagnostics() << "The add-on pump thread did not start" << std::endl;
        result = shell_.runMessageLoop();
        shell_.terminateStartedProgram();
        shell_.removeTrayIcon();
        shell_.releaseSingleInstance();
        // The pump thread ends before the notifier whose map its callbacks use.
        pump.stop();
    }
    return result;
}

// The result tells only that the tool was launched, not that it succeeded. The three-second wait
// follows in either case.
bool TrayApp::registerScheduledTask(bool registering, const std::string& arguments) {
    // Every Windows version has the task scheduler that the tool drives.
    const bool started =
        shell_.startHiddenTool(siblingPath(TaskToolName),
                               taskToolParameters(registering, shell_.programPath(), arguments));
    shell_.sleep(TaskToolWaitMs);
    return started;
}

// Waits without limit. If the third check finds the taskbar, the icon comes after 5 + 5 + 1 = 11
// seconds; if the first does, at once.
void TrayApp::addTrayIcon() {
    bool waited = false;
    while (!shell_.taskbarExists()) {
        shell_.sleep(TaskbarPollMs);
        waited = true;
    }
    if (waited)
        shell_.sleep(TaskbarSettleMs);
    shell_.addTrayIcon();
}

void TrayApp::onCommand(std::uint32_t command) {
    switch (command) {
    case LumisenseCommand: {
        const bool on = !settings_.autoBrightness;
        settings_.autoBrightness = on;
        if (on)
            shell_.showWarning("Lumisense is on, Brightness adjustment button disabled", "Warning");
        monitortools::writeSwitch(settingsPath_, monitortools::AutoBrightnessKey, on);
        break;
    }
    case AutoRotateCommand: {
        const bool on = !settings_.autoRotate;
        settings_.autoRotate = on;
        monitortools::writeSwitch(settingsPath_, monitortools::AutoRotateKey, on);
        break;
    }
    case AboutCommand:
        shell_.showAbout();
        break;
    case ExitCommand:
        // Destroying the window leads to onCloseOrDestroy, whose quit message ends the loop and
        // lets run clean up.
        shell_.destroyMainWindow();
        break;
    default:
        break;
    }
}

void TrayApp::onTrayCallback(std::uintptr_t iconId, std::intptr_t mouseMessage) {
    if (iconId != TrayIconId)
        return;
    // Only the low 16 bits name the mouse message, so 0x00010205 counts as 0x0205.
    const auto button = static_cast<std::uint32_t>(mouseMessage) & 0xFFFF;
    if (button != RightButtonUp && button != LeftButtonUp)
        return;
    shell_.showMenu({{LumisenseCommand, "Olvane Lumisense", settings_.autoBrightness},
                     {AutoRotateCommand, "Olvane Auto Rotate", settings_.autoRotate}});
}

void TrayApp::onCloseOrDestroy() {
    shell_.postQuit(0);
}

} // namespace vx::app::tray
