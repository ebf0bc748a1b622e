#pragma once
// What the installation step and its installers share for one run of Setup.

#include "setup/app/payload/SetupResources.h"
#include "setup/app/run/SetupCommandLine.h"
#include "setup/app/run/SetupEnvironment.h"

#include <cstdint>

namespace vx::app::setupInstall {

class MUPLogger;

struct SetupContext {
    SetupEnvironment& environment;
    const SetupResources& resources;
    MUPLogger& updateLog;
    // No message box is shown; the texts still reach the update log.
    bool quietMessages = false;
    std::uint16_t uiLanguage = NeutralLanguage;
};

// The decisions of one run: the switches, and what the installed software needs.
struct InstallPlan {
    SetupSettings settings;
    bool coreNeedsInstall = false;
    bool runCoreInstaller = false;
    bool runLegacyDrivers = false;
};

} // namespace vx::app::setupInstall
