/*
 * Obtains device information sets from the system, keeps each under a single owner and hands out
 * its members by index. A walk starts at index 0 and goes up until an empty member comes back,
 * which also covers a set that could not be obtained.
 */
#include "core/platform/devinfo/DeviceInfoSet.h"

#include "core/platform/devinfo/GuidFunctions.h"

#include <utility>

namespace vx::sys::win32::device {

DeviceInfoSet::~DeviceInfoSet() {
    os::devices::destroyDeviceSet(set_);
}

// The source is left null, so its destructor does not destroy the handle that moved here.
DeviceInfoSet::DeviceInfoSet(DeviceInfoSet&& other) noexcept
    : set_(std::exchange(other.set_, nullptr)) {}

DeviceInfoSet& DeviceInfoSet::operator=(DeviceInfoSet&& other) noexcept {
    // Without this test a self-move would destroy the handle and then keep it.
    if (this != &other) {
        os::devices::destroyDeviceSet(set_);
        set_ = std::exchange(other.set_, nullptr);
    }
    return *this;
}

DeviceInfoSet DeviceInfoSet::getClassDevices(bool interfaces, const GUID& guid) {
    std::uint8_t bytes[16];
    guidToBytes(guid, bytes);
    return DeviceInfoSet(os::devices::getClassDevices(bytes, interfaces));
}

DeviceInfoSet DeviceInfoSet::createEmpty() {
    return DeviceInfoSet(os::devices::createEmptyDeviceSet());
}

DeviceInfoSet DeviceInfoSet::usbHubs() {
    return getClassDevices(true, usbHubInterfaceGuid);
}

DeviceInfo DeviceInfoSet::deviceAt(std::uint32_t index) const {
    os::devices::DeviceRecord record;
    if (set_ == nullptr || !os::devices::enumDevice(set_, index, record)) {
        return DeviceInfo();
    }
    return DeviceInfo(set_, record);
}

usbhub::DeviceInfo DeviceInfoSet::hubAt(std::uint32_t index) const {
    // Past the end the hub is empty too, because the null set is copied along.
    return usbhub::DeviceInfo(deviceAt(index));
}

} // namespace vx::sys::win32::device
