#pragma once
// The Linux backend's model of the machine's device database: present devices with their
// instance tree, properties and interfaces, the USB hubs' ports, the handles open on device paths
// and the registered device-change notifications. It lives in the process; tests seed it.

#include "os/DeviceInfo.h"
#include "os/DeviceTesting.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::os::linux_backend {

struct ModelDevice {
    std::uint32_t instance = 0;
    testing::SeedDevice seed;
    // Configuration requests answered per hub port, for the seeds that grow.
    std::vector<std::uint32_t> configurationRequests;
    // What installation calls did to it.
    std::vector<std::string> stateChanges;
    std::uint32_t installFlags = 0;
    bool keysDeleted = false;
};

struct ModelNotification {
    void* recipient = nullptr;
    std::uint32_t flags = 0;
    // An interface notification's class, or a handle notification's handle.
    bool forInterface = false;
    std::uint8_t classGuid[16] = {};
    Handle handle = nullptr;
};

// Every device-change message is delivered outside the model's lock, so that recipients may
// query the model while they handle it.
std::mutex& deviceModelLock();
std::vector<std::shared_ptr<ModelDevice>>& modelDevices();
// Instance handles are never reused within a process.
std::uint32_t nextModelInstance();
std::vector<std::shared_ptr<ModelNotification>>& modelNotifications();

std::shared_ptr<ModelDevice> findModelDevice(std::uint32_t instance);
std::shared_ptr<ModelDevice> findModelDevice(const std::string& instanceId);
// The device with an interface of that path, compared without regard to case.
std::shared_ptr<ModelDevice> findModelDeviceByPath(const std::string& path);

// A set of these members; the caller holds the model's lock.
devices::DeviceSet makeDeviceSet(std::vector<std::shared_ptr<ModelDevice>> members);
// The device of a member of a live set, or null; the caller holds the model's lock.
std::shared_ptr<ModelDevice> setMember(devices::DeviceSet set, const devices::DeviceRecord& record);
// The devices removed by removeDeviceInstance, oldest first.
std::vector<std::shared_ptr<ModelDevice>>& removedModelDevices();

bool samePath(const std::string& a, const std::string& b);

// Errors that writes of a property fail with, by property code.
std::map<std::uint32_t, std::uint32_t>& propertyWriteFaults();
// The error every device listing fails with; 0 for none.
std::uint32_t& deviceListingFault();

// The paths of the handles open now, one entry per handle.
std::vector<std::string> openDevicePaths();
// The path a device handle was opened on, or empty.
std::string devicePathOf(Handle handle);

} // namespace vx::os::linux_backend
