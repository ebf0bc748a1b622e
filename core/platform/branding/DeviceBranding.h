#pragma once
// The branding of one product: its texts and per-product options, read from the settings tree
// keyed by the device's product identifier. Built for one lookup and released; used by one
// thread.

#include "core/sys/option/Option.h"

#include <cstdint>
#include <string>

namespace vx::sys::devices {

enum BrandingTextKind : std::int32_t {
    DeviceNameText = 1,
    DeviceManufacturerText = 2,
    MonitorNameText = 3,
    UIGroupingNameText = 4,
};

class DeviceBranding {
public:
    virtual ~DeviceBranding() = default;
    // Empty when no node sets it, and for any other kind.
    virtual std::string getText(std::int32_t kind) = 0;
    // From the first of the PID, product, firmware and default nodes whose child of that name
    // gives the option a value; false when none does.
    virtual bool loadOption(const std::string& childName, option::Option& option) = 0;
    virtual std::string getProductCode() = 0;
    // Stores the branding the device reports itself; it becomes the firmware node.
    virtual bool setFirmwareBranding(const std::string& manufacturer,
                                     const std::string& deviceName) = 0;
};

} // namespace vx::sys::devices
