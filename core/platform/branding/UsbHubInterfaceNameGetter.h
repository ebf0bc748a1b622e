#pragma once
// Finds a USB device on the system's hubs by vendor id, product id and serial number and reads
// the names of its interfaces from its string descriptors.

#include "core/platform/branding/BrandingInterfaces.h"

namespace vx::tk::branding {

class UsbHubInterfaceNameGetter : public IInterfaceNameGetter {
public:
    // The first match, by hub index and then port, wins; hubs and devices of class and subclass
    // 0 never match.
    InterfaceNames interfaceNames(const UsbDeviceDescription& device) override;
};

} // namespace vx::tk::branding
