/*
 * Keeps the device database in function-local statics and answers set, property, instance and
 * handle queries from it. The database is filled from the seed file on first use. A device set is
 * a heap object holding shared pointers to its members; its address becomes the caller's handle,
 * and later calls look that address up before using it. The model accessors take no lock
 * themselves, while the functions in the devices namespace take deviceModelLock. That mutex is not
 * recursive, so code already holding it must use the accessors and not call those functions.
 */
#include "os/linux/DeviceModel.h"

#include "os/DebugOutput.h"
#include "os/Error.h"
#include "os/linux/DeviceSeedFile.h"
#include "os/linux/HandleTable.h"
#include "os/linux/Utf8Names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vx::os::linux_backend {

namespace {

// An open handle remembers its path and not the device, so the device has to be looked up again
// for each request.
struct DeviceFile : KernelObject {
    std::string path;
};

// Weak references, so this list keeps no file alive; openDevicePaths drops the entries whose file
// is gone.
std::vector<std::weak_ptr<DeviceFile>>& deviceFiles() {
    static std::vector<std::weak_ptr<DeviceFile>> files;
    return files;
}

// The set of present devices at the time it was made; the set pointer is the snapshot's address.
struct DeviceSnapshot {
    // Shared ownership keeps a device enumerable through an existing set even after it has been
    // erased from the database.
    std::vector<std::shared_ptr<ModelDevice>> members;
    bool interfaces = false;
    std::uint8_t guid[16] = {};
};

// Each snapshot is allocated separately because its address is the handle given out; growing the
// vector moves the pointers but not the snapshots.
std::vector<std::unique_ptr<DeviceSnapshot>>& snapshots() {
    static std::vector<std::unique_ptr<DeviceSnapshot>> sets;
    return sets;
}

// Compares addresses without dereferencing the given value, so null or an unknown handle simply
// finds nothing. The caller must hold the model's lock, as the list can change under it otherwise.
DeviceSnapshot* findSnapshot(devices::DeviceSet set) {
    for (const auto& snapshot : snapshots()) {
        if (reinterpret_cast<devices::DeviceSet>(snapshot.get()) == set) {
            return snapshot.get();
        }
    }
    return nullptr;
}

bool hasInterface(const ModelDevice& device, const std::uint8_t (&guid)[16]) {
    return std::any_of(
        device.seed.interfaces.begin(), device.seed.interfaces.end(),
        [&](const testing::SeedInterface& i) { return std::memcmp(i.classGuid, guid, 16) == 0; });
}

} // namespace

std::mutex& deviceModelLock() {
    static std::mutex lock;
    return lock;
}

// Numbering starts at 1, apart from the 0 that a new ModelDevice holds. The counter is not atomic,
// so concurrent callers need the model's lock.
std::uint32_t nextModelInstance() {
    static std::uint32_t next = 1;
    return next++;
}

// The host's seed is read when the model is first used; the caller holds the model's lock.
std::vector<std::shared_ptr<ModelDevice>>& modelDevices() {
    static std::vector<std::shared_ptr<ModelDevice>> devices;
    static bool seeded = false;
    if (!seeded) {
        // Set before the file is opened, so a missing or malformed seed is not tried again in this
        // process.
        seeded = true;
        std::ifstream file(deviceSeedPath());
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            std::vector<testing::SeedDevice> seeds;
            // The parser adds nothing to seeds when it fails, so the loop below then has nothing
            // to add and the model starts empty.
            if (!parseDeviceSeed(text.str(), seeds)) {
                writeDebugOutput("device model: " + deviceSeedPath() +
                                 " is not a device seed; no devices were added from it");
            }
            for (const auto& seed : seeds) {
                auto added = std::make_shared<ModelDevice>();
                added->instance = nextModelInstance();
                added->seed = seed;
                // File order becomes the database order, which enumeration and child lists follow.
                devices.push_back(added);
            }
        }
    }
    return devices;
}

std::vector<std::shared_ptr<ModelNotification>>& modelNotifications() {
    static std::vector<std::shared_ptr<ModelNotification>> notifications;
    return notifications;
}

bool samePath(const std::string& a, const std::string& b) {
    // The size test must come first, since std::equal gets no end for the second range. The casts
    // are needed because toupper is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::shared_ptr<ModelDevice> findModelDevice(std::uint32_t instance) {
    for (const auto& device : modelDevices()) {
        if (device->instance == instance) {
            return device;
        }
    }
    return nullptr;
}

std::shared_ptr<ModelDevice> findModelDevice(const std::string& instanceId) {
    for (const auto& device : modelDevices()) {
        if (samePath(device->seed.instanceId, instanceId)) {
            return device;
        }
    }
    return nullptr;
}

// The first match in database order wins if two devices carry the same interface path.
std::shared_ptr<ModelDevice> findModelDeviceByPath(const std::string& path) {
    for (const auto& device : modelDevices()) {
        for (const auto& i : device->seed.interfaces) {
            if (samePath(i.path, path)) {
                return device;
            }
        }
    }
    return nullptr;
}

std::vector<std::string> openDevicePaths() {
    std::vector<std::string> paths;
    auto& files = deviceFiles();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::weak_ptr<DeviceFile>& f) { return f.expired(); }),
                files.end());
    for (const auto& file : files) {
        // A file may be released by another thread after the erase above, so each reference is
        // checked again.
        if (auto open = file.lock()) {
            paths.push_back(open->path);
        }
    }
    return paths;
}

std::map<std::uint32_t, std::uint32_t>& propertyWriteFaults() {
    static std::map<std::uint32_t, std::uint32_t> faults;
    return faults;
}

std::uint32_t& deviceListingFault() {
    static std::uint32_t fault = 0;
    return fault;
}

devices::DeviceSet makeDeviceSet(std::vector<std::shared_ptr<ModelDevice>> members) {
    auto snapshot = std::make_unique<DeviceSnapshot>();
    snapshot->members = std::move(members);
    snapshots().push_back(std::move(snapshot));
    // Read back from the list because the local pointer was emptied by the move.
    return reinterpret_cast<devices::DeviceSet>(snapshots().back().get());
}

// Searches the members of the set and not the database, so a device removed since the set was made
// is still found here. Callers that need it to be listed must check that themselves, as
// removeDeviceInstance does.
std::shared_ptr<ModelDevice> setMember(devices::DeviceSet set,
                                       const devices::DeviceRecord& record) {
    const DeviceSnapshot* snapshot = findSnapshot(set);
    if (snapshot == nullptr)
        return nullptr;
    for (const auto& device : snapshot->members) {
        if (device->instance == record.instance)
            return device;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ModelDevice>>& removedModelDevices() {
    static std::vector<std::shared_ptr<ModelDevice>> removed;
    return removed;
}

std::string devicePathOf(Handle handle) {
    auto file = lookupHandleAs<DeviceFile>(handle);
    return file ? file->path : std::string();
}

} // namespace vx::os::linux_backend

namespace vx::os::devices {

using namespace linux_backend;

// With interfaces true a device belongs if it has an interface of the class; otherwise its setup
// class must match. Absent devices are left out. When nothing matches, the result is still a live,
// empty set that must be destroyed.
DeviceSet getClassDevices(const Guid& guid, bool interfaces) {
    std::lock_guard guard(deviceModelLock());
    auto snapshot = std::make_unique<DeviceSnapshot>();
    snapshot->interfaces = interfaces;
    std::memcpy(snapshot->guid, guid, 16);
    for (const auto& device : modelDevices()) {
        const bool member = interfaces ? hasInterface(*device, guid)
                                       : std::memcmp(device->seed.setupClassGuid, guid, 16) == 0;
        if (member && device->seed.present) {
            snapshot->members.push_back(device);
        }
    }
    snapshots().push_back(std::move(snapshot));
    return reinterpret_cast<DeviceSet>(snapshots().back().get());
}

DeviceSet createEmptyDeviceSet() {
    std::lock_guard guard(deviceModelLock());
    snapshots().push_back(std::make_unique<DeviceSnapshot>());
    return reinterpret_cast<DeviceSet>(snapshots().back().get());
}

// Drops the set's references to its devices. A handle that matches no set changes nothing and
// reports no error.
void destroyDeviceSet(DeviceSet set) {
    std::lock_guard guard(deviceModelLock());
    auto& sets = snapshots();
    sets.erase(std::remove_if(sets.begin(), sets.end(),
                              [&](const std::unique_ptr<DeviceSnapshot>& s) {
                                  return reinterpret_cast<DeviceSet>(s.get()) == set;
                              }),
               sets.end());
}

// Callers count the index up from 0 until the call fails. Error 259 then marks the end and 6 a set
// that is not live: with three members, 0 to 2 succeed and 3 gives 259.
bool enumDevice(DeviceSet set, std::uint32_t index, DeviceRecord& record) {
    std::lock_guard guard(deviceModelLock());
    auto* snapshot = findSnapshot(set);
    if (snapshot == nullptr) {
        setLastError(6);
        return false;
    }
    if (index >= snapshot->members.size()) {
        setLastError(259);
        return false;
    }
    const auto& device = snapshot->members[index];
    std::memcpy(record.classGuid, device->seed.setupClassGuid, 16);
    record.instance = device->instance;
    return true;
}

// The set only has to be live; the device itself comes from the database, so a removed one gives
// 13 although the set still holds it. Running out of interfaces of the class gives 259.
std::uint32_t deviceInterfacePath(DeviceSet set, const DeviceRecord& record, const Guid& guid,
                                  std::uint32_t index, std::string& path) {
    std::lock_guard guard(deviceModelLock());
    if (findSnapshot(set) == nullptr) {
        return 6;
    }
    auto device = findModelDevice(record.instance);
    if (!device) {
        return 13;
    }
    std::uint32_t seen = 0;
    for (const auto& i : device->seed.interfaces) {
        // The counter moves only on a class match. For classes A, B, A and index 1 of A, the first
        // A raises seen to 1, B is skipped and the last A matches.
        if (std::memcmp(i.classGuid, guid, 16) == 0 && seen++ == index) {
            path = i.path;
            return 0;
        }
    }
    return 259;
}

std::uint32_t getRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& required) {
    std::lock_guard guard(deviceModelLock());
    auto device = findSnapshot(set) ? findModelDevice(record.instance) : nullptr;
    if (!device) {
        return 6;
    }
    const auto found = device->seed.properties.find(property);
    if (found == device->seed.properties.end()) {
        return 13;
    }
    // Written before the size check, so a caller can pass a null buffer, get 122, allocate this
    // many bytes and call again.
    required = static_cast<std::uint32_t>(found->second.size());
    if (buffer == nullptr || size < required) {
        return 122;
    }
    std::copy(found->second.begin(), found->second.end(), buffer);
    return 0;
}

// Same contract as getRegistryProperty, but stored text is delivered as UTF-16 with the low byte
// first. Properties outside the list below are returned as their raw bytes.
std::uint32_t getRegistryPropertyWide(DeviceSet set, const DeviceRecord& record,
                                      std::uint32_t property, std::uint8_t* buffer,
                                      std::uint32_t size, std::uint32_t& required) {
    // The text properties of SPDRP_: descriptions, identifiers, names, services and filters.
    static const std::uint32_t textProperties[] = {0, 1, 2, 4, 7, 8, 9, 11, 12, 13, 14, 17, 18, 22};
    // A copy taken under the lock, so that the conversion can run after it is released.
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard guard(deviceModelLock());
        auto device = findSnapshot(set) ? findModelDevice(record.instance) : nullptr;
        if (!device)
            return 6;
        const auto found = device->seed.properties.find(property);
        if (found == device->seed.properties.end())
            return 13;
        bytes = found->second;
    }
    if (std::find(std::begin(textProperties), std::end(textProperties), property) !=
        std::end(textProperties)) {
        std::vector<std::uint8_t> units;
        const auto unit = [&](std::uint32_t value) {
            units.push_back(static_cast<std::uint8_t>(value & 0xFF));
            units.push_back(static_cast<std::uint8_t>(value >> 8));
        };
        for (const wchar_t c : wideName(std::string(bytes.begin(), bytes.end()))) {
            const auto code = static_cast<std::uint32_t>(c);
            if (code > 0xFFFF) {
                // Code points above 0xFFFF do not fit one unit and are split into a surrogate
                // pair. For U+1F600 the remainder is 0xF600, giving 0xD83D and then 0xDE00.
                unit(0xD800 + ((code - 0x10000) >> 10));
                unit(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                unit(code);
            }
        }
        bytes = std::move(units);
    }
    // Measured after the conversion, so for text it counts two bytes per unit: four units need 8
    // bytes, whatever the stored size was.
    required = static_cast<std::uint32_t>(bytes.size());
    if (buffer == nullptr || size < required)
        return 122;
    std::copy(bytes.begin(), bytes.end(), buffer);
    return 0;
}

std::uint32_t setRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  const std::uint8_t* bytes, std::uint32_t size) {
    std::lock_guard guard(deviceModelLock());
    auto device = findSnapshot(set) ? findModelDevice(record.instance) : nullptr;
    if (!device) {
        return 6;
    }
    // A planted fault is checked before the write, so the property keeps its earlier value. The
    // device is checked first, so a bad record gives 6 even for a faulted property.
    const auto fault = propertyWriteFaults().find(property);
    if (fault != propertyWriteFaults().end()) {
        return fault->second;
    }
    // Creates the property if it is new and otherwise replaces the whole value.
    device->seed.properties[property].assign(bytes, bytes + size);
    return 0;
}

bool parentInstance(std::uint32_t instance, std::uint32_t& parent) {
    std::lock_guard guard(deviceModelLock());
    auto device = findModelDevice(instance);
    if (!device) {
        return false;
    }
    auto up = findModelDevice(device->seed.parentInstanceId);
    // The empty test matters even when the lookup succeeds: an empty parent identifier would match
    // a device whose own identifier is empty.
    if (device->seed.parentInstanceId.empty() || !up) {
        return false;
    }
    parent = up->instance;
    return true;
}

bool instanceIdSize(std::uint32_t instance, std::uint32_t& size) {
    std::lock_guard guard(deviceModelLock());
    auto device = findModelDevice(instance);
    if (!device) {
        return false;
    }
    // Excludes the terminator, while instanceId demands room for it: an identifier of 10
    // characters reports 10 here and needs a buffer of 11 there.
    size = static_cast<std::uint32_t>(device->seed.instanceId.size());
    return true;
}

bool instanceId(std::uint32_t instance, char* buffer, std::uint32_t size) {
    std::lock_guard guard(deviceModelLock());
    auto device = findModelDevice(instance);
    if (!device || size < device->seed.instanceId.size() + 1) {
        return false;
    }
    std::memcpy(buffer, device->seed.instanceId.c_str(), device->seed.instanceId.size() + 1);
    return true;
}

Handle openDevice(const std::string& path, bool, bool) {
    std::lock_guard guard(deviceModelLock());
    if (!findModelDeviceByPath(path)) {
        setLastError(2);
        return invalidHandle();
    }
    auto file = std::make_shared<DeviceFile>();
    // Keeps the caller's spelling, although the lookup above ignores case; openDevicePaths reports
    // it in this form.
    file->path = path;
    deviceFiles().push_back(file);
    return registerHandle(file);
}

} // namespace vx::os::devices
