/*
 * Lets a test set up the modelled displays and windows and read back what was recorded. Each
 * function opens its own access, so it works on the state as stored at that moment, and the
 * setters mark the access as changed so that their edits are written back when it ends. Two calls
 * in a row are therefore two separate accesses, and another thread may change the state between
 * them.
 */
#include "os/DisplayTesting.h"

#include "os/linux/DisplayModel.h"

namespace vx::os::testing {

using linux_backend::DisplayModelAccess;

bool setModelDisplays(const std::vector<ModelDisplayDevice>& devices) {
    DisplayModelAccess access;
    access.changed();
    access.state().devices = devices;
    // Staged names refer to the previous device list, so they go with it.
    access.state().staged.clear();
    access.state().stagedPrimary.clear();
    return true;
}

std::vector<ModelDisplayDevice> modelDisplays() {
    // The temporary access lives until the end of the full expression, so the list is copied out
    // before the access ends.
    return DisplayModelAccess().state().devices;
}

std::vector<DisplayChangeCall> displayChangeCalls() {
    return DisplayModelAccess().state().calls;
}

bool setDisplayChangeResult(const std::string& deviceName, std::int32_t result) {
    DisplayModelAccess access;
    access.changed();
    auto& results = access.state().results;
    // Dropping the old entry first leaves one result per device name at most; a result of 0 only
    // removes it.
    std::erase_if(results, [&](const auto& entry) { return entry.first == deviceName; });
    if (result != 0)
        results.emplace_back(deviceName, result);
    return true;
}

bool setPromptRebootAnswer(int answer) {
    DisplayModelAccess access;
    access.changed();
    access.state().promptAnswer = answer;
    return true;
}

int promptRebootCount() {
    return DisplayModelAccess().state().promptCount;
}

int environmentBroadcastCount() {
    return DisplayModelAccess().state().environmentBroadcasts;
}

bool setShutdownPrivilegeHeld(bool held) {
    DisplayModelAccess access;
    access.changed();
    access.state().privilegeHeld = held;
    return true;
}

bool shutdownPrivilegeEnabled() {
    return DisplayModelAccess().state().privilegeEnabled;
}

bool failRestart(std::uint32_t error) {
    DisplayModelAccess access;
    access.changed();
    access.state().restartError = error;
    return true;
}

std::vector<RestartCall> restartCalls() {
    return DisplayModelAccess().state().restarts;
}

bool setModelDesktopWindows(const std::vector<ModelDesktopWindow>& windows) {
    DisplayModelAccess access;
    access.changed();
    access.state().windows = windows;
    // Placements are stored with an index, which would have no meaning against a new window list.
    access.state().placements.clear();
    return true;
}

std::vector<ModelDesktopWindow> modelDesktopWindows() {
    return DisplayModelAccess().state().windows;
}

std::vector<std::pair<std::size_t, std::uint32_t>> windowPlacementsSet() {
    return DisplayModelAccess().state().placements;
}

} // namespace vx::os::testing
