/*
 * Does nothing on this platform: the hooks that return a bool answer false, processUserSid gives
 * an empty string, and resetSecurityModel leaves everything as it is.
 */
#include "os/Testing.h"

namespace vx::os::testing {

bool setConsoleUser(const std::string&, const std::string&) {
    return false;
}

bool setNoConsoleSession() {
    return false;
}

bool setNoConsoleUser() {
    return false;
}

bool failImpersonation(bool) {
    return false;
}

std::string processUserSid() {
    return {};
}

bool denySecurityRead(void*) {
    return false;
}

bool setThreadOwnsWindows(bool) {
    return false;
}

void resetSecurityModel() {}

} // namespace vx::os::testing
