#pragma once
// The scratch areas through which the rotated and scaled views read the surface beneath them.

#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::sys {

// Room for 32768 pixels: two areas of 65536 bytes, the first for 565 words, the second for 323
// bytes; an XRGB read uses both together as 32768 32-bit words.
class SurfaceScratch {
public:
    static constexpr std::int32_t pixelCapacity = 32768;

    std::uint16_t* plane565() { return reinterpret_cast<std::uint16_t*>(bytes_); }
    std::uint8_t* plane323() { return bytes_ + areaBytes; }
    std::uint32_t* planeXrgb() { return reinterpret_cast<std::uint32_t*>(bytes_); }

private:
    static constexpr std::size_t areaBytes = 65536;
    alignas(32) std::uint8_t bytes_[2 * areaBytes];
};

// The scratch areas of one view. A reader leases one for the length of its read, so that
// readers on several threads (two device windows showing one canvas) never share one. The first
// area exists from the start; a reader that finds every area in use adds one, which the view
// keeps for later readers.
class ScratchPool {
public:
    class Lease {
    public:
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        SurfaceScratch& operator*() const { return *scratch_; }
        SurfaceScratch* operator->() const { return scratch_.get(); }

    private:
        friend class ScratchPool;
        Lease(const ScratchPool& pool, std::unique_ptr<SurfaceScratch> scratch);

        const ScratchPool& pool_;
        std::unique_ptr<SurfaceScratch> scratch_;
    };

    ScratchPool();
    ScratchPool(const ScratchPool&) = delete;
    ScratchPool& operator=(const ScratchPool&) = delete;

    // Raises std::bad_alloc when a new area is needed and cannot be had.
    Lease acquire() const;
    // How many areas the pool has made so far.
    std::size_t areaCount() const;

private:
    void giveBack(std::unique_ptr<SurfaceScratch> scratch) const;

    mutable CriticalSection lock_;
    // Room for every area made, so that giving one back never allocates.
    mutable std::vector<std::unique_ptr<SurfaceScratch>> idle_;
    mutable std::size_t made_ = 0;
};

} // namespace vx::sys
