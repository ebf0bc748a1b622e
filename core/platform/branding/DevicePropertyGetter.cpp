/*
 * Finds a present device by its interface path and reads identifiers from it. selectDevice builds
 * the set for the interface class and stores the match, and the readers then work on that stored
 * device until the next selection. findInterfaceDevice keeps no state.
 */
#include "core/platform/branding/DevicePropertyGetter.h"

#include "core/platform/devinfo/InterfaceInfo.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

namespace vx::tk::branding {

namespace device = sys::win32::device;

device::DeviceInfo findInterfaceDevice(const device::DeviceInfoSet& set,
                                       const std::string& interfacePath,
                                       const GUID& interfaceGuid) {
    // The set has no count here; the first empty member marks its end.
    for (std::uint32_t index = 0;; ++index) {
        const device::DeviceInfo member = set.deviceAt(index);
        if (member.isEmpty()) {
            return device::DeviceInfo();
        }
        // Only the member's first interface of the class is compared.
        const auto interface = member.getInterface(interfaceGuid, 0);
        if (interface.isValid() &&
            sys::equalsIgnoreCase(interface.getDevicePath(), interfacePath)) {
            return member;
        }
    }
}

void DevicePropertyGetter::selectDevice(const std::string& interfacePath,
                                        const GUID& interfaceGuid) {
    // The set is kept as a member beside the device found in it, and both are replaced together.
    deviceInfoSet_ = device::DeviceInfoSet::getClassDevices(true, interfaceGuid);
    device_ = findInterfaceDevice(deviceInfoSet_, interfacePath, interfaceGuid);
    // Set even when nothing matched: an empty device counts as a selection, and hardwareId then
    // returns an empty text.
    selected_ = true;
}

void DevicePropertyGetter::checkSelected() {
    if (!selected_) {
        VX_ASSERT_FAILED("selected");
    }
}

std::string DevicePropertyGetter::parentInstanceId() {
    checkSelected();
    return device::instanceIdOf(device_.getParent());
}

std::string DevicePropertyGetter::hardwareId() {
    checkSelected();
    if (device_.isEmpty()) {
        return {};
    }
    return device_.registryPropertyText(os::devices::PropertyHardwareId);
}

bool DevicePropertyGetter::isMakersDevice() {
    return sys::toUpper(hardwareId()).find("VID_" + sys::U16ToHexString(makerUsbVendorId)) !=
           std::string::npos;
}

} // namespace vx::tk::branding
