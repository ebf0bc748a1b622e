#pragma once
// One address range of the adapter's frame store, handed out in pieces.

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Addresses and sizes are in the units of the range; the heap never interprets them.
class IfbHeap {
public:
    static constexpr std::uint32_t noAddress = 0xFFFFFFFF;

    virtual ~IfbHeap() = default;
    // Forgets every allocation: the whole range is free again.
    virtual void reset() = 0;
    // Start of a new allocation of `size` units, or noAddress when no free piece is large
    // enough (or size is 0: an empty allocation would share its start with the next one).
    virtual std::uint32_t allocate(std::uint16_t size) = 0;
    // Returns the allocation that starts at `address`; noAddress is ignored. Throws
    // std::runtime_error "invalid address in ifb heap free" for any other address that starts
    // no live allocation, changing nothing.
    virtual void free(std::uint32_t address) = 0;
    virtual std::uint64_t allocationCount() const = 0;
    // Takes [address, address + size) again when all of it is free; false, changing nothing,
    // otherwise. Lets a caller undo a free that turned out premature.
    virtual bool claim(std::uint32_t address, std::uint16_t size) = 0;
};

} // namespace vx::nazo::vx3::encoder
