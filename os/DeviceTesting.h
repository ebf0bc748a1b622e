#pragma once
// Test hooks of the device information model (os/DeviceInfo.h, os/DeviceNotification.h). Only
// tests include this header. Where a backend uses the system's own device database, every hook
// answers false and the test skips with deviceModelUnsupportedReason().

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::os::testing {

// Why this backend takes no seeded devices, or empty when it does.
std::string deviceModelUnsupportedReason();

struct SeedInterface {
    std::uint8_t classGuid[16] = {};
    std::string path;
};

// One port of a seeded hub and the device on it.
struct SeedHubPort {
    // The 18-byte device descriptor.
    std::vector<std::uint8_t> deviceDescriptor;
    bool isHub = false;
    // Whole descriptors (length and type bytes first) as the device answers them, by index.
    std::map<std::uint8_t, std::vector<std::uint8_t>> stringDescriptors;
    // The configuration descriptor as the device answers it; `grownConfiguration` when set is
    // what it answers from the second request on.
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint8_t> grownConfiguration;
};

struct SeedDevice {
    std::string instanceId;
    // Empty for a device at the root.
    std::string parentInstanceId;
    std::uint8_t setupClassGuid[16] = {};
    // Registry properties by code (os::devices::Property...), as the bytes the device holds.
    std::map<std::uint32_t, std::vector<std::uint8_t>> properties;
    std::vector<SeedInterface> interfaces;
    // For a USB hub: its node type (0 hub, 1 composite parent) and ports.
    std::uint8_t hubNodeType = 0;
    std::uint32_t hubInterfaceCount = 0;
    std::vector<SeedHubPort> hubPorts;

    // Its installation (os/DeviceSetup.h): an absent device is only in sets made without the
    // present flag; status and problem as the configuration manager reports them.
    bool present = true;
    std::uint32_t status = 0;
    std::uint32_t problem = 0;
    bool hasDriver = false;
    std::uint64_t driverVersion = 0;
    std::uint64_t driverDate = 0;
    std::string service;
    // The "DriverVersion" text of its driver key; empty when the key has no such value.
    std::string driverKeyVersion;
    // The install flags a state change leaves behind, and the error it fails with (0 none).
    std::uint32_t flagsAfterStateChange = 0;
    std::uint32_t stateChangeError = 0;
};

// A multi-string property value: each text with its terminator, then one more.
std::vector<std::uint8_t> multiText(const std::vector<std::string>& texts);

// Adds the device to the present devices and announces each of its interfaces to the interface
// notifications of its class, one DBT_DEVICEARRIVAL each, before returning.
bool addDevice(const SeedDevice& device);
// Announces DBT_DEVICEREMOVECOMPLETE for each interface and removes the device.
bool removeDevice(const std::string& instanceId);
// Sends DBT_DEVICEQUERYREMOVE for every handle open on one of the device's interface paths that
// has a handle notification; `allowed` is false when a recipient refused.
bool queryRemoveDevice(const std::string& instanceId, bool& allowed);
// The handles open now on the path (compared without regard to case).
bool openHandleCount(const std::string& path, std::size_t& count);
// The registry property as it is now; false when the device or property is unknown.
bool deviceProperty(const std::string& instanceId, std::uint32_t property,
                    std::vector<std::uint8_t>& bytes);
// Makes writes of the property fail with the error (0 lets them succeed again).
bool failPropertyWrites(std::uint32_t property, std::uint32_t error);
// Makes every SetupDiGetClassDevs fail with the error until 0 or resetDeviceModel.
bool failDeviceListing(std::uint32_t error);
// The interface notifications registered now.
bool interfaceNotificationCount(std::size_t& count);
// The state changes made on the device, oldest first ("enable", "disable").
bool deviceStateChanges(const std::string& instanceId, std::vector<std::string>& changes);
// The instance identifiers of the devices removed, oldest first, with whether their registry
// keys were deleted before.
struct RemovedDevice {
    std::string instanceId;
    bool keysDeleted = false;
};
std::vector<RemovedDevice> removedDevices();
// Forgets every device, fault and registration.
void resetDeviceModel();

} // namespace vx::os::testing
