/*
 * Hands out pieces of one fixed address range, with free pieces in a list and allocations in a map
 * keyed by start address. Both allocate and claim move bytes from the list to the map, and free
 * moves them back and joins neighbours. The list must stay in ascending address order without
 * empty pieces, because joining compares only adjacent entries. Each change ends with publish,
 * which keeps the counters in step.
 */
#include "core/encoder/framestore/BasicHeap.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace basic_heap {
const char* contextFor(std::uint32_t base) {
    return base == 0 ? "buf-0" : "buf-1";
}
} // namespace basic_heap

BasicHeap::BasicHeap(std::uint32_t base, std::uint32_t size)
    : BasicHeap(base, size, basic_heap::contextFor(base)) {}

BasicHeap::BasicHeap(std::uint32_t base, std::uint32_t size, const std::string& context)
    : Identity("BasicHeap", context, nullptr), base_(base), size_(size),
      allocationsPublished_(this, "Allocations", 0), fragments_(this, "Fragments", 0) {
    reset();
}

BasicHeap::BasicHeap(std::uint32_t base, std::uint32_t size,
                     sys::instrumentation::InstrumentationBlock& block)
    : Identity("BasicHeap", basic_heap::contextFor(base), nullptr), Instrumented(block),
      base_(base), size_(size), allocationsPublished_(this, "Allocations", 0),
      fragments_(this, "Fragments", 0) {
    reset();
}

void BasicHeap::publish() {
    allocationsPublished_ = static_cast<std::uint32_t>(allocations_.size());
    fragments_ = static_cast<std::uint32_t>(freeList_.size());
}

void BasicHeap::reset() {
    allocations_.clear();
    freeList_.clear();
    if (size_ != 0)
        freeList_.push_back({base_, size_});
    publish();
}

std::uint32_t BasicHeap::allocate(std::uint16_t size) {
    // A piece of length 0 would share its start with the next allocation, which would then
    // overwrite its map entry.
    if (size == 0)
        return noAddress;
    for (auto piece = freeList_.begin(); piece != freeList_.end(); ++piece) {
        if (piece->length < size)
            continue;
        const std::uint32_t start = piece->start;
        allocations_[start] = {start, size};
        // An exact fit removes the piece so that no empty one remains. Otherwise the front is cut
        // off, which keeps the order: 40 bytes from {0, 100} return 0 and leave {40, 60}.
        if (piece->length == size) {
            freeList_.erase(piece);
        } else {
            piece->start += size;
            piece->length -= size;
        }
        publish();
        return start;
    }
    // One piece must hold the whole size, so this is reached even when several smaller pieces
    // would add up to enough.
    return noAddress;
}

void BasicHeap::free(std::uint32_t address) {
    if (address == noAddress)
        return;
    // Only the exact start of a live allocation is found: an address inside one, or one already
    // freed, throws.
    const auto found = allocations_.find(address);
    if (found == allocations_.end())
        throw std::runtime_error("invalid address in ifb heap free");
    const Piece freed = found->second;
    const std::uint32_t end = freed.start + freed.length;
    auto piece = freeList_.begin();
    for (; piece != freeList_.end(); ++piece) {
        if (piece->start == end) {
            piece->start = freed.start;
            piece->length += freed.length;
            break;
        }
        if (piece->start + piece->length == freed.start) {
            piece->length += freed.length;
            break;
        }
        // The first piece beyond the freed one marks its place in the order. After the insertion
        // the iterator still points at that piece, so the append below is not run as well.
        if (piece->start > freed.start) {
            freeList_.insert(piece, freed);
            break;
        }
    }
    if (piece == freeList_.end())
        freeList_.push_back(freed);
    allocations_.erase(found);
    // The loop above joins on one side only. With {0, 10} and {20, 10} free, freeing {10, 10}
    // first gives {0, 20}, and this pass then makes {0, 30}.
    for (auto at = freeList_.begin(); at != freeList_.end();) {
        const auto following = std::next(at);
        if (following == freeList_.end())
            break;
        if (at->start + at->length == following->start) {
            // The position stays put after a join, so the grown piece is compared with its new
            // neighbour too.
            at->length += following->length;
            freeList_.erase(following);
        } else {
            at = following;
        }
    }
    publish();
}

bool BasicHeap::claim(std::uint32_t address, std::uint16_t size) {
    if (size == 0)
        return false;
    for (auto piece = freeList_.begin(); piece != freeList_.end(); ++piece) {
        // The 64-bit sums keep ends near the top of the address range from wrapping.
        const std::uint64_t pieceEnd = std::uint64_t{piece->start} + piece->length;
        if (address < piece->start || address + std::uint64_t{size} > pieceEnd)
            continue;
        // Splits the piece around the claim: 20 bytes at 30 out of {0, 100} leave {0, 30} and {50,
        // 50}. The rear part is inserted before an empty front is erased, as the insertion needs
        // the front's iterator.
        const Piece after{address + size, static_cast<std::uint32_t>(pieceEnd - address - size)};
        piece->length = address - piece->start;
        if (after.length != 0)
            freeList_.insert(std::next(piece), after);
        if (piece->length == 0)
            freeList_.erase(piece);
        allocations_[address] = {address, size};
        publish();
        return true;
    }
    return false;
}

std::unique_ptr<IfbHeap> createBasicHeap(std::uint32_t base, std::uint32_t size) {
    return std::make_unique<BasicHeap>(base, size);
}

std::unique_ptr<IfbHeap> createBasicHeap(std::uint32_t base, std::uint32_t size,
                                         const std::string& context) {
    return std::make_unique<BasicHeap>(base, size, context);
}

} // namespace vx::nazo::vx3::encoder
