/*
 * Walks the hubs by rising index and the ports of each opened hub until a device's ids and serial
 * number equal the wanted ones, and gives an empty result when the hubs run out.
 */
#include "core/platform/branding/UsbHubInterfaceNameGetter.h"

#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/platform/devinfo/HubQueries.h"

namespace vx::tk::branding {

namespace device = sys::win32::device;

InterfaceNames UsbHubInterfaceNameGetter::interfaceNames(const UsbDeviceDescription& wanted) {
    const auto hubs = device::DeviceInfoSet::usbHubs();
    // There is no hub count to test: the first empty hub from hubAt ends the search.
    for (std::uint32_t hubIndex = 0;; ++hubIndex) {
        const auto hub = hubs.hubAt(hubIndex);
        if (hub.isEmpty()) {
            return {};
        }
        const auto handle = hub.openHub();
        // A hub that cannot be opened is passed over, so the hubs after it are still searched.
        if (!handle.isValid()) {
            continue;
        }
        const std::uint32_t ports = device::getHubPortCount(handle.get());
        for (std::uint32_t port = 0; port < ports; ++port) {
            const auto connection = device::getNodeConnection(handle.get(), port);
            if (connection.hub() == nullptr || connection.deviceIsHub() ||
                (connection.deviceClass() == 0 && connection.deviceSubClass() == 0)) {
                continue;
            }
            // Comparing the ids first spares a string descriptor read for devices that cannot
            // match.
            if (connection.vendorId() != wanted.vendorId ||
                connection.productId() != wanted.productId) {
                continue;
            }
            if (connection.getStringDescriptor(connection.serialNumberIndex()) ==
                wanted.serialNumber) {
                return connection.getInterfaceNames();
            }
        }
    }
}

} // namespace vx::tk::branding
