#pragma once
// A loopback device that swallows everything written to it and counts the bytes, process-wide,
// so that a run without hardware still shows how much the encoder sent. Nothing is ever read
// from it.

#include "core/platform/usb/simulators/LoopbackDevice.h"
#include "core/sys/threads/AutoFlag.h"

#include <cstdint>

namespace vx::sys::usb {

// Bytes written to every measuring device of the process since it started.
std::uint64_t loopbackByteCount();

class MeasuringDevice : public LoopbackDevice {
public:
    MeasuringDevice() : readyFlag_(false) {}

    // Takes the whole length.
    std::int32_t write(std::uint8_t endpoint, const void* data, std::uint32_t length) override;
    // -5: nothing ever arrives.
    std::int32_t read(std::uint8_t endpoint, void* buffer, std::uint32_t length) override;
    std::int32_t controlTransfer(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*,
                                 std::uint16_t, std::uint32_t) override {
        return 0;
    }
    // Never raised.
    IWaitable* getWaitable() override { return &readyFlag_; }

private:
    AutoFlag readyFlag_;
};

} // namespace vx::sys::usb
