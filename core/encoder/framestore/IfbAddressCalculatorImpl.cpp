/*
 * Splits an address range into two equal halves, each with its own heap, and serves a frame's
 * allocations from the half in use. Regions with a key of 0 or more stay in their half until that
 * key is allocated there again or the half is reset; pieces with a negative key and the address
 * table last until the commit. A frame makes its allocations, then calls listFrame once to append
 * the keyed regions to the address list, and ends with commitFrame, which switches halves.
 */
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"

#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/framestore/BasicHeap.h"
#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace ifb_address_calculator {
// Regions are multiples of 4 bytes held in 16 bits.
constexpr std::uint32_t largestRegion = 0xFFFC;
// 0xFFFC / 4 = 16383 entries of 4 bytes, so a full table still fits the 16-bit size of one heap
// allocation.
constexpr std::uint32_t largestTable = largestRegion / 4;

// Adding 3 and clearing the low two bits rounds up: 5 gives 8, 8 stays 8, and 65533 gives 65536,
// which no longer fits 16 bits.
std::uint32_t alignedSize(std::uint32_t bytes) {
    return (bytes + 3) & ~3u;
}
} // namespace ifb_address_calculator

IfbAddressCalculatorImpl::IfbAddressCalculatorImpl(std::uint32_t storeSize, std::uint32_t base,
                                                   const std::string& context)
    : storeSize_(storeSize) {
    // The adapter reads 32-bit addresses, and the heaps keep the ends of their pieces in them: a
    // store whose end does not fit would hand out wrapped addresses inside other memory.
    if (std::uint64_t{base} + storeSize > IfbHeap::noAddress)
        throw std::invalid_argument("an ifb store must end below the last 32-bit address");
    // An odd size loses its last unit: 9 units from base 100 give halves of 4 units at 100 and
    // 104, and 108 is not handed out.
    const std::uint32_t half = storeSize_ / 2;
    const std::string prefix = context.empty() ? std::string() : context + "-";
    buffers_[0].heap = createBasicHeap(base, half, prefix + "buf-0");
    buffers_[1].heap = createBasicHeap(base + half, half, prefix + "buf-1");
}

std::uint32_t IfbAddressCalculatorImpl::take(std::uint16_t aligned) {
    const std::uint32_t address = buffers_[current_].heap->allocate(aligned);
    if (address == IfbHeap::noAddress)
        throw codec::ConformanceException("Failed to allocate ifb store space");
    return address;
}

std::uint32_t IfbAddressCalculatorImpl::allocate(std::uint16_t size, std::int32_t key) {
    using namespace ifb_address_calculator;
    const std::uint32_t aligned = alignedSize(size);
    if (aligned > largestRegion)
        throw codec::ConformanceException("Failed to allocate ifb store space");
    const auto size16 = static_cast<std::uint16_t>(aligned);
    Buffer& buffer = buffers_[current_];
    // Negative keys are never stored in the map, so they take the first branch and get a fresh
    // piece each time.
    const auto previous = buffer.regions.find(key);
    std::uint32_t address = IfbHeap::noAddress;
    if (previous == buffer.regions.end()) {
        address = take(size16);
    } else {
        // The key's old region makes room for its new one, but survives a failure: it is still
        // listed in the frame table of this half.
        const Region old = previous->second;
        buffer.heap->free(old.address);
        address = buffer.heap->allocate(size16);
        if (address == IfbHeap::noAddress) {
            if (!buffer.heap->claim(old.address, old.size))
                VX_ASSERT_FAILED("the region just freed can be taken back");
            throw codec::ConformanceException("Failed to allocate ifb store space");
        }
        buffer.regions.erase(previous);
    }
    if (key < 0) {
        addresses_.push_back(address);
        sizes_.push_back(aligned);
    } else {
        buffer.regions[key] = {address, size16};
    }
    return address;
}

std::uint32_t IfbAddressCalculatorImpl::reserveTable(std::uint16_t entries) {
    using namespace ifb_address_calculator;
    if (entries > largestTable)
        throw std::invalid_argument("An ifb address table holds at most 16383 entries");
    const std::uint32_t address = take(static_cast<std::uint16_t>(alignedSize(entries * 4u)));
    tableAddress_ = address;
    return address;
}

void IfbAddressCalculatorImpl::listFrame() {
    if (listed_) {
        // Listing the keyed regions again would make the commit free regions still in use.
        VX_ASSERT_FAILED("!listed");
        return;
    }
    // The count before the append marks the boundary: with 3 keyless pieces and 2 keyed regions
    // the list grows to 5, and the commit frees the first 3.
    untracked_ = addresses_.size();
    for (const auto& [key, region] : buffers_[current_].regions) {
        addresses_.push_back(region.address);
        sizes_.push_back(region.size);
    }
    listed_ = true;
}

std::size_t IfbAddressCalculatorImpl::untrackedCount() const {
    return untracked_.value_or(addresses_.size());
}

void IfbAddressCalculatorImpl::commitFrame() {
    IfbHeap& heap = *buffers_[current_].heap;
    const std::size_t keyless = std::min(untrackedCount(), addresses_.size());
    // Keyed regions stay allocated because this half's map still refers to them. The next frame
    // allocates from the other heap, so the pieces freed here are not reused during it.
    for (std::size_t i = 0; i < keyless; ++i)
        heap.free(addresses_[i]);
    heap.free(tableAddress_);
    addresses_.clear();
    sizes_.clear();
    listed_ = false;
    tableAddress_ = IfbHeap::noAddress;
    untracked_.reset();
    current_ = 1 - current_;
}

// The first commit frees the keyless pieces and the table and switches halves; the second finds
// empty lists and no table, so it merely switches back.
void IfbAddressCalculatorImpl::discardFrame() {
    commitFrame();
    commitFrame();
}

void IfbAddressCalculatorImpl::resetBuffer() {
    Buffer& buffer = buffers_[current_];
    // The map must go with the heap's content: a stale entry would make the next allocate with its
    // key free an address the heap no longer knows, which throws.
    buffer.regions.clear();
    buffer.heap->reset();
    // Whatever the frame had allocated so far is gone with the heap's content.
    addresses_.clear();
    sizes_.clear();
    untracked_.reset();
    listed_ = false;
    tableAddress_ = IfbHeap::noAddress;
}

std::unique_ptr<IfbAddressCalculator> createIfbAddressCalculator(std::uint32_t storeSize) {
    return std::make_unique<IfbAddressCalculatorImpl>(storeSize);
}

std::unique_ptr<IfbAddressCalculator> createIfbAddressCalculator(std::uint32_t base,
                                                                 std::uint32_t storeSize,
                                                                 const std::string& context) {
    return std::make_unique<IfbAddressCalculatorImpl>(storeSize, base, context);
}

} // namespace vx::nazo::vx3::encoder
