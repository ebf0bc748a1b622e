#pragma once
// A device's configuration descriptor, read from the host once and parsed.

#include "core/platform/usb/HostInterface.h"
#include "core/platform/usb/descriptors/ConfigDescriptorParser.h"

#include <cstdint>
#include <vector>

namespace vx::sys::usb {

class ConfigVxid {
public:
    // Reads and parses the descriptor; with a null host table nothing is read. Host failures
    // are thrown as _MUXCORE_STATUS; a size query answered with anything but -12 is one too.
    ConfigVxid(void* hostDevice, const _MUXCOREDDI_USB* hostTable);
    ConfigVxid(const ConfigVxid&) = delete;
    ConfigVxid& operator=(const ConfigVxid&) = delete;

    const ConfigDescriptor& configurations() const { return parsed_.configurations; }
    std::int32_t interfaceNumber() const { return parsed_.interfaceNumber; }
    const std::vector<std::uint8_t>& raw() const { return raw_; }

    // The pipe index of an endpoint for the host's pipe reset; negative when it has none.
    std::int32_t pipeIndexOf(std::uint8_t endpoint) const;
    // Index 0: the raw bytes and their count; -1 for any other index.
    std::int32_t getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) const;

private:
    void read(void* hostDevice, const _MUXCOREDDI_USB& hostTable);

    std::vector<std::uint8_t> raw_;
    ParsedConfigDescriptor parsed_;
};

} // namespace vx::sys::usb
