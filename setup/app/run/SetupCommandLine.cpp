/*
 * Declares the switches in one option group and turns what was read into run settings. parse has
 * to come before settings, which only reads the options and combines some of them, so that one
 * switch can set several fields.
 */
#include "setup/app/run/SetupCommandLine.h"

namespace vx::app::setupInstall {

SetupCommandLine::SetupCommandLine()
    : group_("Setup", "Install Vextrel software", ""), noReboot_(group_, "noreboot", ""),
      noAutomaticUpdateChecks_(group_, "noAutomaticUpdateChecks", ""),
      suppressUpToDateInfo_(group_, "suppressUpToDateInfo", ""), silent_(group_, "silent", ""),
      stageDrivers_(group_, "stageDrivers", ""),
      ignoreCompatibility_(group_, "ignoreCompatibility", ""),
      disableInstallCompleteNotification_(group_, "disableInstallCompleteNotification", ""),
      mupLogFile_(group_, "mupLogFile", ""), extractAsDriver_(group_, "extractAsDriver", "") {}

void SetupCommandLine::parse(const std::string& text) {
    group_.parseCommandLine(text);
}

SetupSettings SetupCommandLine::settings(const std::string& eulaText,
                                         const std::string& systemCheckText) const {
    SetupSettings result;
    result.silent = silent_.get();
    result.noReboot = noReboot_.get();
    // The silent switch alone sets this too: an unattended run installs even when everything is up
    // to date.
    result.alwaysInstall = suppressUpToDateInfo_.get() || silent_.get();
    result.stageDrivers = stageDrivers_.get();
    result.suppressEula = stageDrivers_.get() || eulaText == "Yes";
    result.mupLogFile = mupLogFile_.get();
    result.extractAsDriver = extractAsDriver_.get();
    result.quietMessages = silent_.get() && !result.mupLogFile.empty();
    result.installCompleteNotification = !disableInstallCompleteNotification_.get();
    // ignoreCompatibility wins over the payload's answer: with it the mode is 1 even for "Yes".
    // Without it "Yes" keeps the default 0, and any other text, an empty one included, gives 2.
    if (ignoreCompatibility_.get())
        result.systemCheckMode = 1;
    else if (systemCheckText != "Yes")
        result.systemCheckMode = 2;
    return result;
}

} // namespace vx::app::setupInstall
