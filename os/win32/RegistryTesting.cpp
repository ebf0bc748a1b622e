/*
 * Answers false from the registry test hooks that return a result, without acting on their
 * arguments; clearRegistryFaults does nothing.
 */
#include "os/Testing.h"

namespace vx::os::testing {

bool setSystemRoot(const std::string&) {
    return false;
}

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
