/*
 * Walks the present devices that expose one interface class and collects their interface paths.
 * enumerate() drives the walk and passes each device to onDevice(), where USBDeviceFinder adds the
 * path to the list that find() returns.
 */
#include "core/platform/devinfo/USBDeviceFinder.h"

#include "core/platform/devinfo/GuidFunctions.h"

#include <cctype>

namespace vx::sys::win32::device {

USBDeviceEnumerator::USBDeviceEnumerator(const GUID& interfaceGuid)
    : Logger::Logged("USBDeviceFinder", guidText(interfaceGuid)), interfaceGuid_(interfaceGuid) {}

USBDeviceEnumerator::~USBDeviceEnumerator() = default;

void USBDeviceEnumerator::enumerate() {
    VX_LOG(Logger::Verbose) << "walking the present devices of " << interfaceGuid_;
    // The set is destroyed when the walk ends, so onDevice() must not keep the device or the set.
    const DeviceInfoSet set = DeviceInfoSet::getClassDevices(true, interfaceGuid_);
    for (std::uint32_t index = 0;; ++index) {
        const DeviceInfo device = set.deviceAt(index);
        if (device.isEmpty()) {
            break;
        }
        onDevice(set, device, device.getInterface(interfaceGuid_, 0));
    }
}

std::vector<std::string> USBDeviceFinder::find() {
    // Cleared so that a repeated search does not add to the earlier results.
    paths_.clear();
    enumerate();
    return paths_;
}

void USBDeviceFinder::onDevice(const DeviceInfoSet&, const DeviceInfo&,
                               const InterfaceInfo& interface) {
    std::string path = interface.getDevicePath();
    for (char& c : path) {
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // above 0x7F can have.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (path.empty()) {
        VX_LOG(Logger::Error) << "a present device has no readable interface path";
        return;
    }
    VX_LOG(Logger::Info) << "found " << path;
    paths_.push_back(std::move(path));
}

} // namespace vx::sys::win32::device
