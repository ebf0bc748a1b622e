#pragma once
// Where in the adapter's frame store each stored block goes. The store is double-buffered: the
// frame being written fills one half while the adapter may still read the other, and the halves
// change roles at every commit. Data written under a key (0 or above) stays in its half until the
// same key is written there again; keyless data (a negative key) lives for one frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder {

// Not safe for concurrent calls. Each head of an adapter has a calculator of its own over its own
// part of the adapter's memory, used by that head's dispatcher thread only: a calculator shared
// by heads would let one head's reset or commit free and switch the regions of another.
class IfbAddressCalculator {
public:
    virtual ~IfbAddressCalculator() = default;
    // The frame was sent for display: frees its keyless data and table, switches halves.
    virtual void commitFrame() = 0;
    // The frame will not be displayed: frees its keyless data and table, keeps the half.
    virtual void discardFrame() = 0;
    // Forgets every region of the current half.
    virtual void resetBuffer() = 0;
    // Stores `size` bytes (rounded up to a multiple of 4) in the current half. A key's earlier
    // region in this half is replaced. Throws codec::ConformanceException "Failed to allocate ifb
    // store space" when the half has no room; the key then keeps its earlier region.
    virtual std::uint32_t allocate(std::uint16_t size, std::int32_t key) = 0;
    // Reserves the frame's address table of `entries` 32-bit entries (at most 16383) in the
    // current half; the same exception when there is no room. std::invalid_argument for more
    // entries than a 16-bit size holds.
    virtual std::uint32_t reserveTable(std::uint16_t entries) = 0;
    // The size of one half.
    virtual std::uint32_t bufferSize() const = 0;
    // Lists the frame's regions: the keyless ones in allocation order, then every keyed region of
    // the half in ascending key order. Once per frame.
    virtual void listFrame() = 0;
    virtual const std::vector<std::uint32_t>& addresses() const = 0;
    virtual const std::vector<std::uint32_t>& sizes() const = 0;
    // How many leading listed entries are keyless (those of the frame's own data).
    virtual std::size_t untrackedCount() const = 0;
};

// A store of `storeSize` bytes from address 0.
std::unique_ptr<IfbAddressCalculator> createIfbAddressCalculator(std::uint32_t storeSize);
// A store of `storeSize` bytes from `base`: every address handed out lies in
// [base, base + storeSize). std::invalid_argument when base + storeSize is above 0xFFFFFFFF.
// The counters of its halves are published after `context`, which tells it from the process's
// other stores.
std::unique_ptr<IfbAddressCalculator>
createIfbAddressCalculator(std::uint32_t base, std::uint32_t storeSize, const std::string& context);

} // namespace vx::nazo::vx3::encoder
