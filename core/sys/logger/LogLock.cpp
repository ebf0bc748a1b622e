#include "core/sys/logger/LogLock.h"

namespace vx::sys::Logger {

namespace {
constexpr unsigned logLockSpinCount = 200;
}

CriticalSection& logLock() {
    // Never destroyed: objects with static lifetime may log while the process ends.
    // A line holds it for its layout alone, far shorter than a thread's sleep and wake-up.
    static CriticalSection* const lock = new CriticalSection(logLockSpinCount);
    return *lock;
}

} // namespace vx::sys::Logger
