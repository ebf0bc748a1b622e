#pragma once
// First-fit allocation over a free list sorted by address.

#include "core/encoder/framestore/IfbHeap.h"
#include "core/sys/instrumentation/Instrumented.h"

#include <list>
#include <map>
#include <memory>
#include <string>

namespace vx::nazo::vx3::encoder {

// Publishes "Allocations" and "Fragments" under the identity "BasicHeap", context "buf-0" for
// a range that starts at 0, else "buf-1", unless it is given its context. Used by one thread at
// a time.
class BasicHeap final : public IfbHeap, public sys::instrumentation::Instrumented {
public:
    struct Piece {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    // Counters in the process's instrumentation block.
    BasicHeap(std::uint32_t base, std::uint32_t size);
    // Where heaps of several stores live in one process, each has a context of its own: counters
    // published under one name would clash.
    BasicHeap(std::uint32_t base, std::uint32_t size, const std::string& context);
    BasicHeap(std::uint32_t base, std::uint32_t size,
              sys::instrumentation::InstrumentationBlock& block);

    void reset() override;
    std::uint32_t allocate(std::uint16_t size) override;
    void free(std::uint32_t address) override;
    std::uint64_t allocationCount() const override { return allocations_.size(); }
    bool claim(std::uint32_t address, std::uint16_t size) override;

private:
    // The tests' view of its state.
    friend struct BasicHeapTestAccess;

    void publish();

    std::uint32_t base_;
    std::uint32_t size_;
    std::list<Piece> freeList_;
    std::map<std::uint32_t, Piece> allocations_;
    sys::instrumentation::Counter32 allocationsPublished_;
    sys::instrumentation::Counter32 fragments_;
};

std::unique_ptr<IfbHeap> createBasicHeap(std::uint32_t base, std::uint32_t size);
std::unique_ptr<IfbHeap> createBasicHeap(std::uint32_t base, std::uint32_t size,
                                         const std::string& context);

} // namespace vx::nazo::vx3::encoder
