/*
 * Wraps a recursive mutex and can poll it a set number of times before blocking on it.
 */
#include "core/sys/threads/CriticalSection.h"

#include "core/sys/cpu/SpinPause.h"

namespace vx::sys {

CriticalSection::CriticalSection() : section_(std::make_unique<std::recursive_mutex>()) {}

CriticalSection::CriticalSection(unsigned spinCount)
    : section_(std::make_unique<std::recursive_mutex>()), spinCount_(spinCount) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock() {
    for (unsigned turn = 0; turn < spinCount_; ++turn) {
        if (section_->try_lock())
            return;
        spinPause();
    }
    // Reached at once when the spin count is 0, otherwise after every poll failed. Either path
    // takes the mutex exactly once, so one unlock matches.
    section_->lock();
}

void CriticalSection::unlock() {
    section_->unlock();
}

} // namespace vx::sys
