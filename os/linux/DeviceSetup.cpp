/*
 * Answers setup-class, device-tree, driver and device-change requests from the shared device
 * model. getDevices filters the database into a set, and the calls taking a set and record resolve
 * them through setMember, which finds nothing once the set is destroyed. The tree calls work on
 * instance numbers instead and answer for present devices. Calls returning bool or a set leave
 * their error code in the last-error value, while those returning a number return the code itself.
 * The class name lookups read a constant table and take no lock.
 */
#include "os/DeviceSetup.h"

#include "os/Error.h"
#include "os/linux/DeviceModel.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vx::os::devices {

using namespace linux_backend;

namespace {

constexpr std::uint32_t CrSuccess = 0;
constexpr std::uint32_t CrNoSuchDevNode = 13;
constexpr std::uint32_t CrNoSuchValue = 37;
constexpr std::uint32_t CrBufferSmall = 26;
constexpr std::uint32_t ErrorNoSuchDevinst = 0xE000020B;
constexpr std::uint32_t ErrorInvalidClass = 0xE0000209;

// The setup classes the model knows by name.
struct KnownClass {
    const char* name;
    Guid guid;
};
// The bytes follow the platform layout that seeds use too, so plain memcmp works: 68 E9 36 4D at
// the start is the text group 4D36E968.
const KnownClass knownClasses[] = {
    {"Display",
     {0x68, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11, 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03,
      0x18}},
    {"USB",
     {0x60, 0x9E, 0xFC, 0x36, 0x65, 0xC4, 0xCF, 0x11, 0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00,
      0x00}},
    {"Net",
     {0x72, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11, 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03,
      0x18}},
    {"MEDIA",
     {0x6C, 0xE9, 0x36, 0x4D, 0x25, 0xE3, 0xCE, 0x11, 0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03,
      0x18}},
};

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// The enumerator of a device is the first part of its instance identifier.
std::string enumeratorOf(const ModelDevice& device) {
    // An identifier such as USB\A\1 gives USB. Without a backslash, find returns npos and the
    // whole identifier is the result.
    return device.seed.instanceId.substr(0, device.seed.instanceId.find('\\'));
}

// Unknown and absent devices both come back as null, so callers report them alike. The caller
// holds the model's lock.
std::shared_ptr<ModelDevice> presentDevice(std::uint32_t instance) {
    auto device = findModelDevice(instance);
    return device && device->seed.present ? device : nullptr;
}

} // namespace

// A class is required unless DigcfAllClasses is given, in which case the class is ignored. Null
// means failure; a filter that matches nothing still yields a live, empty set.
DeviceSet getDevices(const Guid* classGuid, const std::string& enumerator, std::uint32_t flags) {
    std::lock_guard guard(deviceModelLock());
    if (classGuid == nullptr && (flags & DigcfAllClasses) == 0) {
        setLastError(ErrorInvalidParameter);
        return nullptr;
    }
    // Checked after the arguments, so a bad call reports ErrorInvalidParameter even while a
    // listing fault is planted.
    if (deviceListingFault() != 0) {
        setLastError(deviceListingFault());
        return nullptr;
    }
    std::vector<std::shared_ptr<ModelDevice>> members;
    for (const auto& device : modelDevices()) {
        // Without DigcfPresent, absent devices are listed too, unlike in getClassDevices.
        if ((flags & DigcfPresent) != 0 && !device->seed.present)
            continue;
        // The flag test comes first and short-circuits, so a null class pointer is not
        // dereferenced.
        if ((flags & DigcfAllClasses) == 0 &&
            std::memcmp(device->seed.setupClassGuid, *classGuid, 16) != 0)
            continue;
        if (!enumerator.empty() && !sameText(enumeratorOf(*device), enumerator))
            continue;
        members.push_back(device);
    }
    return makeDeviceSet(std::move(members));
}

bool classGuidFromName(const std::string& name, Guid& guid) {
    for (const KnownClass& known : knownClasses) {
        if (sameText(known.name, name)) {
            std::memcpy(guid, known.guid, 16);
            return true;
        }
    }
    setLastError(ErrorInvalidClass);
    return false;
}

bool classNameFromGuid(const Guid& guid, std::wstring& name) {
    for (const KnownClass& known : knownClasses) {
        if (std::memcmp(guid, known.guid, 16) == 0) {
            // Widens character by character, which is correct because the names in the table are
            // plain ASCII.
            name.assign(known.name, known.name + std::strlen(known.name));
            return true;
        }
    }
    setLastError(ErrorInvalidClass);
    return false;
}

// Both outputs are written only on success and keep the caller's values otherwise.
std::uint32_t devNodeStatus(std::uint32_t instance, std::uint32_t& status, std::uint32_t& problem) {
    std::lock_guard guard(deviceModelLock());
    const auto device = presentDevice(instance);
    if (!device)
        return CrNoSuchDevNode;
    status = device->seed.status;
    problem = device->seed.problem;
    return CrSuccess;
}

std::uint32_t locateDevNode(const std::string& instanceId, std::uint32_t& instance) {
    std::lock_guard guard(deviceModelLock());
    const auto device = findModelDevice(instanceId);
    if (!device || !device->seed.present)
        return CrNoSuchDevNode;
    instance = device->instance;
    return CrSuccess;
}

namespace {
// The present children of the parent in the order they were added.
std::vector<std::shared_ptr<ModelDevice>> childrenOf(const ModelDevice& parent) {
    std::vector<std::shared_ptr<ModelDevice>> children;
    for (const auto& device : modelDevices()) {
        // Devices without a parent are skipped explicitly, or they would all count as children of
        // a device with an empty identifier.
        if (device->seed.present && !device->seed.parentInstanceId.empty() &&
            samePath(device->seed.parentInstanceId, parent.seed.instanceId))
            children.push_back(device);
    }
    return children;
}
} // namespace

// Starts a walk that nextSibling continues. CrNoSuchDevNode stands both for an unknown parent and
// for one without present children.
std::uint32_t firstChild(std::uint32_t instance, std::uint32_t& child) {
    std::lock_guard guard(deviceModelLock());
    const auto parent = presentDevice(instance);
    if (!parent)
        return CrNoSuchDevNode;
    const auto children = childrenOf(*parent);
    if (children.empty())
        return CrNoSuchDevNode;
    child = children.front()->instance;
    return CrSuccess;
}

// Keeps no position between calls: the parent's child list is rebuilt each time and the device
// located in it. With children 5, 7 and 9, asking from 7 gives 9, and asking from 9 gives
// CrNoSuchDevNode, which ends the walk. Changes between calls are therefore seen at the next step.
std::uint32_t nextSibling(std::uint32_t instance, std::uint32_t& sibling) {
    std::lock_guard guard(deviceModelLock());
    const auto device = presentDevice(instance);
    if (!device || device->seed.parentInstanceId.empty())
        return CrNoSuchDevNode;
    // The parent only has to be in the database here, present or not, whereas firstChild requires
    // it to be present.
    const auto parent = findModelDevice(device->seed.parentInstanceId);
    if (!parent)
        return CrNoSuchDevNode;
    const auto children = childrenOf(*parent);
    const auto at = std::find(children.begin(), children.end(), device);
    // The first test must precede the second, since stepping past end is undefined.
    if (at == children.end() || at + 1 == children.end())
        return CrNoSuchDevNode;
    sibling = (*(at + 1))->instance;
    return CrSuccess;
}

std::uint32_t devNodeProperty(std::uint32_t instance, std::uint32_t property, std::uint8_t* buffer,
                              std::uint32_t& size) {
    std::lock_guard guard(deviceModelLock());
    const auto device = presentDevice(instance);
    if (!device)
        return CrNoSuchDevNode;
    // The configuration manager numbers the properties one above SetupAPI.
    const auto found = device->seed.properties.find(property - 1);
    // Property 1 reads entry 0. Property 0 wraps to 0xFFFFFFFF in the lookup above and is refused
    // here, even if an entry had that key.
    if (property == 0 || found == device->seed.properties.end())
        return CrNoSuchValue;
    const auto needed = static_cast<std::uint32_t>(found->second.size());
    // The size is the buffer's capacity on entry and the value's length on return, so a call with
    // a null buffer learns how much to allocate.
    if (buffer == nullptr || size < needed) {
        size = needed;
        return CrBufferSmall;
    }
    std::copy(found->second.begin(), found->second.end(), buffer);
    size = needed;
    return CrSuccess;
}

// The two errors tell the cases apart: ErrorNoSuchDevinst for a record that is not in a live set,
// ErrorNoMoreItems for a device that has no driver.
bool installedDriver(DeviceSet set, const DeviceRecord& record, InstalledDriver& driver) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    if (!device) {
        setLastError(ErrorNoSuchDevinst);
        return false;
    }
    if (!device->seed.hasDriver) {
        setLastError(ErrorNoMoreItems);
        return false;
    }
    driver.version = device->seed.driverVersion;
    driver.date = device->seed.driverDate;
    return true;
}

bool deviceService(DeviceSet set, const DeviceRecord& record, std::wstring& service) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    // A dead set, an unknown record and a device without a service all end in the same error.
    if (!device || device->seed.service.empty()) {
        setLastError(ErrorNotFound);
        return false;
    }
    service.assign(device->seed.service.begin(), device->seed.service.end());
    return true;
}

std::uint32_t changeDeviceState(DeviceSet set, const DeviceRecord& record, bool enable) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    if (!device)
        return ErrorNoSuchDevinst;
    // A seeded error returns before anything is recorded, so a failed change leaves neither a
    // history entry nor new flags.
    if (device->seed.stateChangeError != 0)
        return device->seed.stateChangeError;
    device->stateChanges.push_back(enable ? "enable" : "disable");
    // Flags accumulate by OR and stay set for deviceInstallFlags to report; repeating a change
    // with the same seed adds nothing.
    device->installFlags |= device->seed.flagsAfterStateChange;
    return ErrorSuccess;
}

bool deviceInstallFlags(DeviceSet set, const DeviceRecord& record, std::uint32_t& flags) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    if (!device) {
        setLastError(ErrorNoSuchDevinst);
        return false;
    }
    // Stays 0 until a state change brings in the seed's flags.
    flags = device->installFlags;
    return true;
}

// Serves a single value name, compared with case. Once deleteDeviceKeys has run on the device, the
// value counts as not found, just like one the seed never had.
bool driverKeyText(DeviceSet set, const DeviceRecord& record, const std::wstring& name,
                   std::wstring& text) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    if (!device || device->keysDeleted || name != L"DriverVersion" ||
        device->seed.driverKeyVersion.empty()) {
        setLastError(ErrorFileNotFound);
        return false;
    }
    text.assign(device->seed.driverKeyVersion.begin(), device->seed.driverKeyVersion.end());
    return true;
}

std::uint32_t deleteDeviceKeys(DeviceSet set, const DeviceRecord& record) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    if (!device)
        return ErrorNoSuchDevinst;
    // Only marks the device; the seeded version text stays in place and driverKeyText hides it.
    // Deleting twice succeeds both times.
    device->keysDeleted = true;
    return ErrorSuccess;
}

// Moves the device from the database to the removed list. Sets made earlier still hold it, so a
// second removal through the same set passes setMember but fails the database search and returns
// ErrorNoSuchDevinst.
std::uint32_t removeDeviceInstance(DeviceSet set, const DeviceRecord& record) {
    std::lock_guard guard(deviceModelLock());
    const auto device = setMember(set, record);
    auto& all = modelDevices();
    const auto at = std::find(all.begin(), all.end(), device);
    if (!device || at == all.end())
        return ErrorNoSuchDevinst;
    // The local shared pointer keeps the device alive between this erase and the append below.
    all.erase(at);
    removedModelDevices().push_back(device);
    return ErrorSuccess;
}

} // namespace vx::os::devices
