// The registry, security and session hooks of os/Testing.h: the real system offers none of
// them, and tests that need them skip with unsupportedReason().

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

bool setSystemRoot(const std::string&) {
    return false;
}
ScopedSystemRoot::ScopedSystemRoot() = default;
ScopedSystemRoot::~ScopedSystemRoot() = default;
bool denyRegistryKey(const std::string&) {
    return false;
}
bool hideRegistryKey(const std::string&) {
    return false;
}
bool failRegistryNotifications(bool) {
    return false;
}
void clearRegistryFaults() {}
bool simulateRestart() {
    return false;
}

} // namespace vx::os::testing
