#pragma once
// The set of attached USB devices.

#include "core/platform/usb/Device.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::sys::usb {

class Bus {
public:
    Bus() = default;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
    virtual ~Bus() = default;

    // A copy of the device list, in arrival order.
    virtual std::vector<std::shared_ptr<Device>> getDevices() = 0;
    virtual std::string getName() = 0;
};

} // namespace vx::sys::usb
