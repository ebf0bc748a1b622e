#include "core/sys/threads/CriticalSection.h"

namespace vx::sys {

CriticalSection::CriticalSection() : section_(std::make_unique<std::recursive_mutex>()) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::lock() {
    section_->lock();
}

void CriticalSection::unlock() {
    section_->unlock();
}

} // namespace vx::sys
