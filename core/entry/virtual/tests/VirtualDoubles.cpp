/*
 * Records operations and emptiness queries in one ordered list of kinds, under a lock because
 * writers and readers may be on different threads.
 */
#include "core/entry/virtual/tests/VirtualDoubles.h"

namespace vx::tk::posixvxm::test {

void RecordingSink::Add(const dez::update::_UpdateOp& op) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        kinds_.push_back(op.head.kind);
        ops_.push_back(op);
    }
    // Called after the lock is released, so an observer may block while others read the records.
    if (observer)
        observer(op);
}

bool RecordingSink::isEmpty() const {
    std::lock_guard<std::mutex> lock(lock_);
    // Repeated queries with no write between them leave a single Drain.
    if (kinds_.empty() || kinds_.back() != Drain)
        kinds_.push_back(Drain);
    return true;
}

std::vector<int> RecordingSink::kinds() const {
    std::lock_guard<std::mutex> lock(lock_);
    return kinds_;
}

std::vector<dez::update::_UpdateOp> RecordingSink::ops() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ops_;
}

void RecordingSink::clear() {
    std::lock_guard<std::mutex> lock(lock_);
    kinds_.clear();
    ops_.clear();
}

} // namespace vx::tk::posixvxm::test
