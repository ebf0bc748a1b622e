/*
 * Lends scratch areas to readers: acquire takes an idle area or makes one, and the lease's
 * destructor puts it back, with the pool's lock held around both changes to the list.
 */
#include "core/pixel/surface/SurfaceScratch.h"

namespace vx::sys {

ScratchPool::Lease::Lease(const ScratchPool& pool, std::unique_ptr<SurfaceScratch> scratch)
    : pool_(pool), scratch_(std::move(scratch)) {}

ScratchPool::Lease::~Lease() {
    pool_.giveBack(std::move(scratch_));
}

ScratchPool::ScratchPool() {
    idle_.reserve(1);
    idle_.push_back(std::make_unique<SurfaceScratch>());
    made_ = 1;
}

ScratchPool::Lease ScratchPool::acquire() const {
    ScopedLock hold(lock_);
    if (!idle_.empty()) {
        std::unique_ptr<SurfaceScratch> scratch = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(scratch));
    }
    auto scratch = std::make_unique<SurfaceScratch>();
    // Reserved before the area is counted, so a failed allocation leaves the pool unchanged, and
    // the push_back in giveBack, which runs inside a destructor, finds room.
    idle_.reserve(made_ + 1);
    ++made_;
    return Lease(*this, std::move(scratch));
}

std::size_t ScratchPool::areaCount() const {
    ScopedLock hold(lock_);
    return made_;
}

void ScratchPool::giveBack(std::unique_ptr<SurfaceScratch> scratch) const {
    ScopedLock hold(lock_);
    idle_.push_back(std::move(scratch));
}

} // namespace vx::sys
