// The system's own displays: nothing can be seeded or observed.

#include "os/DisplayTesting.h"

namespace vx::os::testing {

// The argument is not read; false tells the caller that the model was not taken.
bool setModelDisplays(const std::vector<ModelDisplayDevice>&) {
    return false;
}
// Empty even after setModelDisplays, because nothing is stored.
std::vector<ModelDisplayDevice> modelDisplays() {
    return {};
}
std::vector<DisplayChangeCall> displayChangeCalls() {
    return {};
}
bool setDisplayChangeResult(const std::string&, std::int32_t) {
    return false;
}
bool setPromptRebootAnswer(int) {
    return false;
}
// Zero does not mean that no prompt was shown, since promptReboot keeps no count.
int promptRebootCount() {
    return 0;
}
int environmentBroadcastCount() {
    return 0;
}
bool setShutdownPrivilegeHeld(bool) {
    return false;
}
// Does not look at the process token, so it stays false even after setShutdownPrivilege(true)
// succeeds.
bool shutdownPrivilegeEnabled() {
    return false;
}
bool failRestart(std::uint32_t) {
    return false;
}
std::vector<RestartCall> restartCalls() {
    return {};
}
bool setModelDesktopWindows(const std::vector<ModelDesktopWindow>&) {
    return false;
}
std::vector<ModelDesktopWindow> modelDesktopWindows() {
    return {};
}
std::vector<std::pair<std::size_t, std::uint32_t>> windowPlacementsSet() {
    return {};
}

} // namespace vx::os::testing
