#pragma once
// The mutex of the core. Re-entrant: the owning thread may lock it again, and each lock needs its
// unlock; it must be unlocked by the thread that locked it.

#include <memory>
#include <mutex>

namespace vx::sys {

class CriticalSection {
public:
    CriticalSection();
    // A section held only briefly, and taken by many threads at once: lock first polls it up to
    // `spinCount` times before the thread is put to sleep, which costs far more than the hold.
    explicit CriticalSection(unsigned spinCount);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    void unlock();

private:
    std::unique_ptr<std::recursive_mutex> section_;
    unsigned spinCount_ = 0;
};

// Holds a critical section locked for its own lifetime.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(&section) { section_->lock(); }
    ~ScopedLock() { section_->unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection* section_;
};

} // namespace vx::sys
