/*
 * Divides the adapter's memory evenly among its heads and builds one address calculator over each
 * share.
 */
#include "core/device/chip/TindleFrameStores.h"

#include <stdexcept>

namespace vx::nazo::vx3::device {

FrameStoreShare tindleFrameStoreShare(std::uint32_t memorySize, std::uint8_t headCount,
                                      std::uint8_t head) {
    // Also refuses a headCount of 0, for which every head is too high, so the division below never
    // divides by zero.
    if (head >= headCount)
        throw std::invalid_argument("a frame store share of a head the adapter does not have");
    // With 100 bytes and 3 heads, 33 is rounded down to 32: the shares start at 0, 32 and 64, and
    // the last 4 bytes stay unused.
    const std::uint32_t size = (memorySize / headCount) & ~std::uint32_t{7};
    return {size * head, size};
}

std::vector<std::unique_ptr<encoder::IfbAddressCalculator>>
createTindleFrameStores(std::uint32_t memorySize, std::uint8_t headCount,
                        const std::string& adapter) {
    std::vector<std::unique_ptr<encoder::IfbAddressCalculator>> stores;
    for (std::uint8_t head = 0; head < headCount; ++head) {
        const FrameStoreShare share = tindleFrameStoreShare(memorySize, headCount, head);
        stores.push_back(encoder::createIfbAddressCalculator(
            share.base, share.size, adapter + "-head-" + std::to_string(head)));
    }
    return stores;
}

} // namespace vx::nazo::vx3::device
