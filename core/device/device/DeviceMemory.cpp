/*
 * Works out the memory a chip family needs for its head count and turns a shortfall into an
 * exception whose text carries the device name and both sizes.
 */
#include "core/device/device/DeviceMemory.h"

namespace vx::nazo::vx3::device {

namespace {
constexpr std::uint64_t PexaBytesPerHead = 23'187'456;
constexpr std::uint64_t KorrenBytesPerHeadUpToTwo = 79'626'240;
constexpr std::uint64_t KorrenBytesPerHeadAboveTwo = 26'542'080;
} // namespace

InsufficientDeviceMemoryException::InsufficientDeviceMemoryException(const std::string& deviceName,
                                                                     std::uint32_t memorySize,
                                                                     std::uint64_t minimum)
    : std::runtime_error("Device " + deviceName + " has only " + std::to_string(memorySize) +
                         " bytes of memory. Minimum required is " + std::to_string(minimum) +
                         " bytes") {}

std::uint64_t minimumDeviceMemory(ChipFamily family, std::uint8_t headCount) {
    switch (family) {
    case ChipFamily::Pexa:
        // The 64-bit constant widens the product: 255 heads would need 5,912,801,280 bytes, more
        // than 32 bits hold.
        return headCount * PexaBytesPerHead;
    case ChipFamily::Korren:
        // Two heads need 2 * 79,626,240 = 159,252,480 bytes, three only 3 * 26,542,080 =
        // 79,626,240.
        return headCount * (headCount > 2 ? KorrenBytesPerHeadAboveTwo : KorrenBytesPerHeadUpToTwo);
    case ChipFamily::Tindle:
        break;
    }
    return 0;
}

void requireDeviceMemory(const std::string& deviceName, ChipFamily family, std::uint8_t headCount,
                         std::uint32_t memorySize) {
    const std::uint64_t minimum = minimumDeviceMemory(family, headCount);
    // A minimum of 0, as for Tindle or no heads, can never fail this unsigned comparison.
    if (memorySize < minimum)
        throw InsufficientDeviceMemoryException(deviceName, memorySize, minimum);
}

} // namespace vx::nazo::vx3::device
