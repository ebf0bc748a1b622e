/*
 * One mutex guards both the open flag and the count of calls inside, so a call is either counted
 * before closing begins or refused.
 */
#include "core/entry/EntryGate.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

EntryGate& EntryGate::instance() {
    static EntryGate gate;
    return gate;
}

bool EntryGate::open() {
    std::lock_guard guard(lock_);
    if (open_)
        return false;
    open_ = true;
    return true;
}

void EntryGate::close() {
    std::unique_lock guard(lock_);
    open_ = false;
    // The wait releases the lock, which lets leave() take it and count down; with nobody inside it
    // returns at once.
    left_.wait(guard, [this] { return inside_ == 0; });
}

bool EntryGate::isOpen() const {
    std::lock_guard guard(lock_);
    return open_;
}

bool EntryGate::enter() {
    std::lock_guard guard(lock_);
    if (!open_)
        return false;
    ++inside_;
    return true;
}

void EntryGate::leave() {
    std::lock_guard guard(lock_);
    if (--inside_ == 0)
        left_.notify_all();
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
