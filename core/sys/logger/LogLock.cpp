#include "core/sys/logger/LogLock.h"

namespace vx::sys::Logger {

CriticalSection& logLock() {
    // Never destroyed: objects with static lifetime may log while the process ends.
    static CriticalSection* const lock = new CriticalSection;
    return *lock;
}

} // namespace vx::sys::Logger
