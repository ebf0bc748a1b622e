#include "core/device/device/MeasuringDevice.h"

#include <atomic>
#include <limits>

namespace vx::sys::usb {

namespace {
// One 64-bit atomic: a reader never sees the low word carried without the high one.
std::atomic<std::uint64_t> measuredLoopbackBytes{0};
} // namespace

std::uint64_t loopbackByteCount() {
    return measuredLoopbackBytes.load();
}

std::int32_t MeasuringDevice::write(std::uint8_t, const void*, std::uint32_t length) {
    measuredLoopbackBytes.fetch_add(length);
    constexpr auto largest = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(length > largest ? largest : length);
}

std::int32_t MeasuringDevice::read(std::uint8_t, void*, std::uint32_t) {
    return -5;
}

} // namespace vx::sys::usb
