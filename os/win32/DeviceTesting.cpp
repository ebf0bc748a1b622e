/*
 * Answers the device model's testing calls on Windows, where they have no effect. Functions
 * returning bool give false and leave their output arguments untouched, and
 * deviceModelUnsupportedReason supplies a text that explains why.
 */
#include "os/DeviceTesting.h"

// The Windows backend asks the system's own device database, which takes no seeded devices.
namespace vx::os::testing {

std::string deviceModelUnsupportedReason() {
    return "the Windows backend asks the system's own device database (SetupAPI, the "
           "configuration manager and the hub drivers), which takes no seeded devices";
}

bool deviceStateChanges(const std::string&, std::vector<std::string>&) {
    return false;
}
// An empty list means that no removals are recorded, not that none happened.
std::vector<RemovedDevice> removedDevices() {
    return {};
}

bool addDevice(const SeedDevice&) {
    return false;
}
bool removeDevice(const std::string&) {
    return false;
}
bool queryRemoveDevice(const std::string&, bool&) {
    return false;
}
bool openHandleCount(const std::string&, std::size_t&) {
    return false;
}
bool deviceProperty(const std::string&, std::uint32_t, std::vector<std::uint8_t>&) {
    return false;
}
bool failPropertyWrites(std::uint32_t, std::uint32_t) {
    return false;
}
bool interfaceNotificationCount(std::size_t&) {
    return false;
}
// There is no model state to reset, so calling this is harmless.
void resetDeviceModel() {}
bool failDeviceListing(std::uint32_t) {
    return false;
}

} // namespace vx::os::testing
