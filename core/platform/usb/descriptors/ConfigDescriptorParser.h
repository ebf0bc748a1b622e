#pragma once
// Reading the configuration descriptor a device supplies: the configuration descriptor followed
// by its subordinate descriptors, each starting with its length and type bytes. Device bytes are
// outside input: every descriptor is checked against the bytes really there, a length of 0 or one
// that runs past the end ends the parse, and the result keeps only what was read whole.

#include "core/platform/usb/descriptors/ConfigDescriptor.h"

#include <cstdint>
#include <vector>

namespace vx::sys::usb {

struct ParsedConfigDescriptor {
    // One configuration, or none when the bytes do not even hold a configuration descriptor.
    ConfigDescriptor configurations;
    // The number of the first interface descriptor; -1 when there is none.
    std::int32_t interfaceNumber = -1;
};

// Only the interface named by the first interface descriptor is parsed (all its alternate
// settings); the entries of the other announced interfaces stay empty lists.
ParsedConfigDescriptor parseConfigDescriptor(const std::vector<std::uint8_t>& raw);

// The pipe index of an endpoint: its position, from 0, among the endpoint descriptors of the
// descriptor; -1 when no endpoint descriptor carries that address.
std::int32_t pipeIndexOf(const std::vector<std::uint8_t>& raw, std::uint8_t endpoint);

} // namespace vx::sys::usb
