/*
 * Lets a test add, remove and inspect devices in the in-memory device model, and sends the
 * matching device-change messages to registered windows. The model's lists are shared state behind
 * deviceModelLock, which the public functions take for themselves. Functions that send messages
 * first gather the recipients under the lock, leave it, and only then send, so a window's handler
 * runs while the lock is free and can query the model. Lookups report an unknown device by
 * returning false.
 */
#include "os/DeviceTesting.h"

#include "os/DeviceNotification.h"
#include "os/Window.h"
#include "os/linux/DeviceModel.h"

#include <algorithm>
#include <cstring>

namespace vx::os::testing {

using namespace linux_backend;

namespace {

// Only windows receive the model's messages; a service's host feeds its manager itself.
std::vector<void*> windowRecipients(const std::uint8_t (&guid)[16]) {
    // The caller must hold deviceModelLock, since the registrations are read here without taking
    // it.
    std::vector<void*> recipients;
    for (const auto& n : modelNotifications()) {
        if (n->forInterface && n->flags == devices::NotifyWindowHandle &&
            std::memcmp(n->classGuid, guid, 16) == 0) {
            recipients.push_back(n->recipient);
        }
    }
    return recipients;
}

void announce(std::uint32_t event, const SeedInterface& i) {
    std::vector<void*> recipients;
    {
        std::lock_guard guard(deviceModelLock());
        recipients = windowRecipients(i.classGuid);
    }
    // Counts bytes up to the name plus the path and its terminator in 16-bit units: a path of 3
    // characters adds (3 + 1) * 2 = 8 bytes.
    const std::size_t size =
        offsetof(devices::BroadcastDeviceInterface, name) + (i.path.size() + 1) * sizeof(char16_t);
    // The buffer is never smaller than the whole struct, even for a very short path. It starts
    // zeroed, which supplies the name's terminator, as the loop below copies only the path itself.
    std::vector<std::uint8_t> block(std::max(size, sizeof(devices::BroadcastDeviceInterface)));
    devices::BroadcastDeviceInterface head{};
    head.size = static_cast<std::uint32_t>(size);
    head.deviceType = devices::DbtDevtypDeviceInterface;
    std::memcpy(head.classGuid, i.classGuid, 16);
    std::memcpy(block.data(), &head, offsetof(devices::BroadcastDeviceInterface, name));
    for (std::size_t k = 0; k < i.path.size(); ++k) {
        // Each byte becomes one UTF-16 unit. The cast to unsigned char prevents sign extension:
        // byte 0xE9 gives 0x00E9, not 0xFFE9.
        const char16_t unit = static_cast<unsigned char>(i.path[k]);
        std::memcpy(block.data() + offsetof(devices::BroadcastDeviceInterface, name) +
                        k * sizeof(char16_t),
                    &unit, sizeof unit);
    }
    // The message carries a pointer into this local buffer, so a recipient that needs the data
    // after its handler returns must copy it.
    for (void* recipient : recipients) {
        window::sendMessage(recipient, window::WmDeviceChange, event,
                            reinterpret_cast<std::intptr_t>(block.data()));
    }
}

} // namespace

std::string deviceModelUnsupportedReason() {
    return {};
}

// The device joins the model before its arrival is announced, so a handler that looks it up finds
// it. One message goes out per interface, and a device without interfaces is added silently.
bool addDevice(const SeedDevice& device) {
    {
        std::lock_guard guard(deviceModelLock());
        auto added = std::make_shared<ModelDevice>();
        added->instance = nextModelInstance();
        added->seed = device;
        modelDevices().push_back(added);
    }
    for (const auto& i : device.interfaces) {
        announce(devices::DbtDeviceArrival, i);
    }
    return true;
}

bool removeDevice(const std::string& instanceId) {
    // Shared ownership keeps the record alive after it leaves the list, because its interfaces are
    // still needed for the announcements below.
    std::shared_ptr<ModelDevice> device;
    {
        std::lock_guard guard(deviceModelLock());
        device = findModelDevice(instanceId);
        if (!device) {
            return false;
        }
        auto& all = modelDevices();
        // Lookup and erase share one lock scope, so the pointer just found is still in the list
        // when it is searched for again.
        all.erase(std::find(all.begin(), all.end(), device));
    }
    for (const auto& i : device->seed.interfaces) {
        announce(devices::DbtDeviceRemoveComplete, i);
    }
    return true;
}

// The return value says whether the device exists; the windows' verdict goes to allowed, which is
// left untouched when the device is unknown.
bool queryRemoveDevice(const std::string& instanceId, bool& allowed) {
    std::vector<std::pair<void*, Handle>> targets;
    {
        std::lock_guard guard(deviceModelLock());
        auto device = findModelDevice(instanceId);
        if (!device) {
            return false;
        }
        for (const auto& n : modelNotifications()) {
            // Only windows that registered for a handle are asked; interface registrations and
            // other kinds of recipient are passed over.
            if (n->forInterface || n->flags != devices::NotifyWindowHandle) {
                continue;
            }
            const std::string path = devicePathOf(n->handle);
            for (const auto& i : device->seed.interfaces) {
                if (!path.empty() && samePath(path, i.path)) {
                    targets.emplace_back(n->recipient, n->handle);
                }
            }
        }
    }
    // With no matching handle nobody is asked and removal stays allowed. One denial is enough to
    // refuse it, yet the remaining windows are still asked.
    allowed = true;
    for (const auto& [recipient, handle] : targets) {
        devices::BroadcastHandle block{};
        block.size = sizeof block;
        block.deviceType = devices::DbtDevtypHandle;
        block.handle = handle;
        const std::intptr_t answer =
            window::sendMessage(recipient, window::WmDeviceChange, devices::DbtDeviceQueryRemove,
                                reinterpret_cast<std::intptr_t>(&block));
        if (answer == devices::BroadcastQueryDeny) {
            allowed = false;
        }
    }
    return true;
}

bool openHandleCount(const std::string& path, std::size_t& count) {
    std::lock_guard guard(deviceModelLock());
    const auto paths = openDevicePaths();
    count = static_cast<std::size_t>(std::count_if(
        paths.begin(), paths.end(), [&](const std::string& p) { return samePath(p, path); }));
    return true;
}

// An unknown device and a property it lacks both give false, and bytes then keeps its old content.
bool deviceProperty(const std::string& instanceId, std::uint32_t property,
                    std::vector<std::uint8_t>& bytes) {
    std::lock_guard guard(deviceModelLock());
    auto device = findModelDevice(instanceId);
    if (!device) {
        return false;
    }
    const auto found = device->seed.properties.find(property);
    if (found == device->seed.properties.end()) {
        return false;
    }
    bytes = found->second;
    return true;
}

bool failPropertyWrites(std::uint32_t property, std::uint32_t error) {
    std::lock_guard guard(deviceModelLock());
    // Error 0 lifts the fault for this property; another value replaces the fault set earlier.
    if (error == 0) {
        propertyWriteFaults().erase(property);
    } else {
        propertyWriteFaults()[property] = error;
    }
    return true;
}

bool interfaceNotificationCount(std::size_t& count) {
    std::lock_guard guard(deviceModelLock());
    // Counts interface registrations whatever their recipient kind, as flags is not tested here.
    count = static_cast<std::size_t>(std::count_if(modelNotifications().begin(),
                                                   modelNotifications().end(),
                                                   [](const auto& n) { return n->forInterface; }));
    return true;
}

bool deviceStateChanges(const std::string& instanceId, std::vector<std::string>& changes) {
    std::lock_guard guard(deviceModelLock());
    auto device = findModelDevice(instanceId);
    if (!device)
        return false;
    changes = device->stateChanges;
    return true;
}

std::vector<RemovedDevice> removedDevices() {
    std::lock_guard guard(deviceModelLock());
    std::vector<RemovedDevice> removed;
    for (const auto& device : removedModelDevices())
        removed.push_back({device->seed.instanceId, device->keysDeleted});
    return removed;
}

// Empties the model without announcing removals, and drops the registrations and the injected
// faults so that none reach the next test.
void resetDeviceModel() {
    std::lock_guard guard(deviceModelLock());
    removedModelDevices().clear();
    modelDevices().clear();
    modelNotifications().clear();
    propertyWriteFaults().clear();
    deviceListingFault() = 0;
}

bool failDeviceListing(std::uint32_t error) {
    std::lock_guard guard(deviceModelLock());
    deviceListingFault() = error;
    return true;
}

} // namespace vx::os::testing
