#pragma once
// Owns one device information set; members borrow it.

#include "core/platform/devinfo/DeviceInfo.h"
#include "core/sys/object/Guid.h"
#include "os/DeviceInfo.h"

#include <cstdint>

namespace vx::sys::win32::device {

// The USB hub device-interface class.
inline constexpr GUID usbHubInterfaceGuid = {
    0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

class DeviceInfoSet {
public:
    DeviceInfoSet() = default;
    ~DeviceInfoSet();
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    DeviceInfoSet(DeviceInfoSet&& other) noexcept;
    DeviceInfoSet& operator=(DeviceInfoSet&& other) noexcept;

    // The present devices of a setup class, or with `interfaces` those exposing an interface
    // class. A failed call gives a set that every walk finds empty.
    static DeviceInfoSet getClassDevices(bool interfaces, const GUID& guid);
    static DeviceInfoSet createEmpty();
    static DeviceInfoSet usbHubs();

    os::devices::DeviceSet handle() const { return set_; }
    // Empty past the last member and on any error.
    DeviceInfo deviceAt(std::uint32_t index) const;
    usbhub::DeviceInfo hubAt(std::uint32_t index) const;

private:
    explicit DeviceInfoSet(os::devices::DeviceSet set) : set_(set) {}

    os::devices::DeviceSet set_ = nullptr;
};

} // namespace vx::sys::win32::device
