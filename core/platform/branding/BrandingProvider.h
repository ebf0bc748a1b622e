#pragma once
// What the brander knows of an adapter: its description from the USB bus and its branding from
// the settings tree.

#include "core/platform/branding/BrandingInterfaces.h"

namespace vx::tk::branding {

class BrandingProvider : public IBrandingProvider {
public:
    // The bus's device of that path (without regard to case), else the first device with the
    // vendor and product id the path names; false when there is none (or no bus).
    bool describeDevice(sys::usb::Bus* bus, IInterfaceNameGetter& names,
                        const std::string& devicePath, UsbDeviceDescription& description) override;
    // The product's device name and manufacturer (description empty), after storing the
    // device's own strings as its firmware branding.
    BrandingInfo brandingFor(const UsbDeviceDescription& description) override;
};

// The vendor and product id of a "\\?\USB#VID_%x&PID_%x" path; false when either is missing.
bool idsFromDevicePath(const std::string& path, std::uint16_t& vendorId, std::uint16_t& productId);

} // namespace vx::tk::branding
