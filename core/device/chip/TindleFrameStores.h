#pragma once
// The frame stores of a Tindle adapter's heads. Every head decodes its frames from a store of its
// own: the adapter's memory is divided into equal, disjoint shares, one per head, as the page
// layouts of the other families divide it. Each share is double-buffered by its head's
// calculator, which that head's dispatcher thread alone uses; so the heads encode at once, and one
// head's reset, commit or discard never touches the regions another head's table lists.

#include "core/encoder/framestore/IfbAddressCalculator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

struct FrameStoreShare {
    std::uint32_t base = 0;
    std::uint32_t size = 0;
};

// Head `head`'s share of `memorySize` bytes among `headCount` heads: memorySize / headCount
// rounded down to a multiple of 8, so that both halves of the share start on 32-bit words;
// shares follow each other from address 0. Throws std::invalid_argument for a head at or above
// headCount.
FrameStoreShare tindleFrameStoreShare(std::uint32_t memorySize, std::uint8_t headCount,
                                      std::uint8_t head);

// One calculator per head, over that head's share; none for an adapter without heads. Each
// store's counters are published after the adapter's name and its head ("<adapter>-head-1").
std::vector<std::unique_ptr<encoder::IfbAddressCalculator>>
createTindleFrameStores(std::uint32_t memorySize, std::uint8_t headCount,
                        const std::string& adapter);

} // namespace vx::nazo::vx3::device
