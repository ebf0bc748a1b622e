#pragma once
// The far end of a loopback handle: an in-process object that takes the handle's bulk and
// control traffic in place of a USB device.

#include "core/sys/threads/IWaitable.h"

#include <cstdint>

namespace vx::sys::usb {

class LoopbackDevice {
public:
    LoopbackDevice() = default;
    LoopbackDevice(const LoopbackDevice&) = delete;
    LoopbackDevice& operator=(const LoopbackDevice&) = delete;
    virtual ~LoopbackDevice() = default;

    // Bytes taken, or a negative status.
    virtual std::int32_t write(std::uint8_t endpoint, const void* data, std::uint32_t length) = 0;
    // Bytes delivered, or a negative status.
    virtual std::int32_t read(std::uint8_t endpoint, void* buffer, std::uint32_t length) = 0;
    virtual std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                         std::uint16_t value, std::uint16_t index, void* data,
                                         std::uint16_t length,
                                         std::uint32_t timeoutMilliseconds) = 0;
    // Signalled when there is data to read.
    virtual IWaitable* getWaitable() = 0;
};

} // namespace vx::sys::usb
