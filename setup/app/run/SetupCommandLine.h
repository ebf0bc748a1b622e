#pragma once
// The installer's switches, declared as one option group in registration order, and the run
// settings derived from them.

#include "core/sys/settings/GroupOption.h"

#include <cstdint>
#include <string>

namespace vx::app::setupInstall {

// What the run sequence acts on once the switches are read.
struct SetupSettings {
    bool silent = false;
    bool noReboot = false;
    bool alwaysInstall = false;
    bool stageDrivers = false;
    bool suppressEula = false;
    // Message boxes are left out only when an unattended run has a log to say what happened.
    bool quietMessages = false;
    bool installCompleteNotification = true;
    // 1: the core package skips its system check; 2: the payload did not ask to keep it; 0: kept.
    std::uint32_t systemCheckMode = 0;
    std::string mupLogFile;
    std::string extractAsDriver;
};

class SetupCommandLine {
public:
    SetupCommandLine();
    SetupCommandLine(const SetupCommandLine&) = delete;
    SetupCommandLine& operator=(const SetupCommandLine&) = delete;

    // The text after the program name. An unknown switch (or a string switch without a value) is
    // printed and, after the whole text is read, raised as the group's exception; the caller
    // then ends the run with 1.
    void parse(const std::string& text);

    // eulaText and systemCheckText are the payload's licence and system-check answers ("Yes" or
    // anything else).
    SetupSettings settings(const std::string& eulaText, const std::string& systemCheckText) const;

    const sys::GroupOption& group() const { return group_; }

private:
    // The group first: the members add themselves to it and are destroyed before it.
    sys::GroupOption group_;
    sys::OptionInGroup<sys::option::Flag> noReboot_;
    sys::OptionInGroup<sys::option::Flag> noAutomaticUpdateChecks_;
    sys::OptionInGroup<sys::option::Flag> suppressUpToDateInfo_;
    sys::OptionInGroup<sys::option::Flag> silent_;
    sys::OptionInGroup<sys::option::Flag> stageDrivers_;
    sys::OptionInGroup<sys::option::Flag> ignoreCompatibility_;
    sys::OptionInGroup<sys::option::Flag> disableInstallCompleteNotification_;
    sys::OptionInGroup<sys::option::String> mupLogFile_;
    sys::OptionInGroup<sys::option::String> extractAsDriver_;
};

} // namespace vx::app::setupInstall
