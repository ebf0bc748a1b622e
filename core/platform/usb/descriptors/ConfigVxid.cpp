/*
 * Fetches the descriptor in two host calls, one for the size and one for the bytes, and parses it
 * during construction. Later queries work on the stored copy and never go back to the host.
 */
#include "core/platform/usb/descriptors/ConfigVxid.h"

#include "core/platform/usb/Results.h"
#include "core/sys/logger/Logged.h"

namespace vx::sys::usb {

ConfigVxid::ConfigVxid(void* hostDevice, const _MUXCOREDDI_USB* hostTable) {
    // Without a host table the object is still usable: no bytes, no configurations, interface
    // number -1 and no pipe index for any endpoint.
    if (hostTable == nullptr)
        return;
    read(hostDevice, *hostTable);
    parsed_ = parseConfigDescriptor(raw_);
}

void ConfigVxid::read(void* hostDevice, const _MUXCOREDDI_USB& hostTable) {
    std::uint16_t size = 0;
    const std::int32_t query = hostTable.pfnGetConfigDescriptor(hostDevice, nullptr, &size);
    if (query != ResultBufferTooSmall) {
        // The host must answer the size query with -12; anything else, a success included,
        // leaves the descriptor unknown and the device unusable.
        const Logger::Logged logger("ConfigVxid");
        VX_LOG_AT(logger, Logger::Error)
            << "the configuration descriptor's size query answered " << query;
        // A status of 0 or above would not read as a failure to the catcher, so it is replaced;
        // negative ones are thrown unchanged.
        throw static_cast<_MUXCORE_STATUS>(query < 0 ? query : ResultFailed);
    }
    raw_.assign(size, 0);
    std::uint16_t written = size;
    const std::int32_t result = hostTable.pfnGetConfigDescriptor(hostDevice, raw_.data(), &written);
    if (result < 0)
        throw static_cast<_MUXCORE_STATUS>(result);
    // Drops the zero filling the host did not overwrite, which would otherwise be taken for device
    // bytes.
    if (written < size)
        raw_.resize(written);
}

std::int32_t ConfigVxid::pipeIndexOf(std::uint8_t endpoint) const {
    return usb::pipeIndexOf(raw_, endpoint);
}

std::int32_t ConfigVxid::getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) const {
    if (index != 0)
        return ResultFailed;
    bytes = raw_;
    return static_cast<std::int32_t>(raw_.size());
}

} // namespace vx::sys::usb
