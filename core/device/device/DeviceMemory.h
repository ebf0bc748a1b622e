#pragma once
// The least device memory a chip family needs for its heads' pages, and the refusal of an adapter
// that has less. The Tindle family decodes from a frame store of whatever size the adapter has
// and needs no minimum.

#include "core/device/device/ChipFamily.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::device {

class InsufficientDeviceMemoryException : public std::runtime_error {
public:
    InsufficientDeviceMemoryException(const std::string& deviceName, std::uint32_t memorySize,
                                      std::uint64_t minimum);
};

// Pexa: 23,187,456 bytes a head. Korren: 79,626,240 bytes a head for one or two heads, else
// 26,542,080 a head (so three heads pass with less memory than two). Tindle: 0.
std::uint64_t minimumDeviceMemory(ChipFamily family, std::uint8_t headCount);

// Throws InsufficientDeviceMemoryException when memorySize is below the family's minimum;
// exactly the minimum passes.
void requireDeviceMemory(const std::string& deviceName, ChipFamily family, std::uint8_t headCount,
                         std::uint32_t memorySize);

} // namespace vx::nazo::vx3::device
