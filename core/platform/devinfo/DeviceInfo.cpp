/*
 * Answers questions about one device of a set by asking the os layer at each call; only the set
 * handle and the device record are stored. The set and record are also passed on to InterfaceInfo,
 * through which the hub variant opens its device. Failures come back as a placeholder, empty, zero
 * or false result, so callers must check what they get.
 */
#include "core/platform/devinfo/DeviceInfo.h"

#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/platform/devinfo/InterfaceInfo.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"

#include <algorithm>

namespace vx::sys::win32::device {

DeviceInfo::DeviceInfo() : Logger::Logged("DeviceInfo"), deviceInfoSet_(nullptr) {}

DeviceInfo::DeviceInfo(os::devices::DeviceSet set, const os::devices::DeviceRecord& record)
    : Logger::Logged("DeviceInfo"), deviceInfoSet_(set), deviceInfoData_(record) {}

// Lets a derived class copy a member while logging under its own name. The set handle is shared
// with the original, not duplicated.
DeviceInfo::DeviceInfo(const std::string& loggerName, const DeviceInfo& other)
    : Logger::Logged(loggerName), deviceInfoSet_(other.deviceInfoSet_),
      deviceInfoData_(other.deviceInfoData_) {}

namespace {
const Logger::Logged& deviceIdLog() {
    // instanceIdOf() is a free function with no logger of its own; this one is made on first use.
    static const Logger::Logged log("DeviceInfo");
    return log;
}
} // namespace

std::string instanceIdOf(std::uint32_t instance) {
    std::uint32_t size = 0;
    if (!os::devices::instanceIdSize(instance, size)) {
        VX_LOG_AT(deviceIdLog(), Logger::Debug)
            << "the identifier of device instance " << instance << " has no size";
        return "Unknown";
    }
    // The extra byte leaves room for the terminator beyond the reported size.
    std::string buffer(size + 1, '\0');
    if (!os::devices::instanceId(instance, buffer.data(), size + 1)) {
        VX_LOG_AT(deviceIdLog(), Logger::Warn)
            << "the identifier of device instance " << instance << " cannot be read";
        // A failed read gives an empty text, not "Unknown", so a caller that tests for failure has
        // to look for both.
        return {};
    }
    // Going through c_str() cuts the text at the first NUL and drops the unused rest of the
    // buffer.
    return std::string(buffer.c_str());
}

std::string DeviceInfo::getInstanceId() const {
    return instanceIdOf(deviceInfoData_.instance);
}

std::uint32_t DeviceInfo::getParent() const {
    std::uint32_t parent = 0;
    return os::devices::parentInstance(deviceInfoData_.instance, parent) ? parent : 0;
}

InterfaceInfo DeviceInfo::getInterface(const GUID& interfaceGuid, std::uint32_t index) const {
    return InterfaceInfo(deviceInfoSet_, deviceInfoData_, interfaceGuid, index);
}

bool DeviceInfo::registryProperty(std::uint32_t property, std::vector<std::uint8_t>& bytes) const {
    std::uint32_t required = 0;
    // The call without a buffer only asks for the size. Error 122, insufficient buffer, is
    // therefore the one good answer; anything else counts as no property.
    if (os::devices::getRegistryProperty(deviceInfoSet_, deviceInfoData_, property, nullptr, 0,
                                         required) != 122 ||
        required == 0) {
        return false;
    }
    bytes.assign(required, 0);
    const std::uint32_t error = os::devices::getRegistryProperty(
        deviceInfoSet_, deviceInfoData_, property, bytes.data(), required, required);
    // By now `bytes` has been resized and zeroed, so after a false result its content means
    // nothing.
    if (error != 0) {
        if (isLogging(Logger::Error)) {
            std::ostringstream text;
            appendErrorText(text, error);
            VX_LOG(Logger::Error) << "reading device property " << property
                                  << " failed: " << text.str();
        }
        return false;
    }
    return true;
}

std::string DeviceInfo::registryPropertyText(std::uint32_t property) const {
    std::vector<std::uint8_t> bytes;
    if (!registryProperty(property, bytes)) {
        return {};
    }
    // Without a NUL, find() gives the end and all the bytes are taken.
    const auto end = std::find(bytes.begin(), bytes.end(), 0);
    return std::string(bytes.begin(), end);
}

} // namespace vx::sys::win32::device

namespace vx::sys::win32::usbhub {

DeviceInfo::DeviceInfo(const device::DeviceInfo& member)
    : device::DeviceInfo("Hub DeviceInfo", member) {}

// Looks the interface up again on each call. The handle is synchronous because the hub queries run
// without overlap.
ScopedHandle DeviceInfo::openHub() const {
    return getInterface(device::usbHubInterfaceGuid, 0).open(true);
}

} // namespace vx::sys::win32::usbhub
