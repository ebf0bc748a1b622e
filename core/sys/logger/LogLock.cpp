#include "core/sys/logger/LogLock.h"

namespace vx::sys::Logger {

std::recursive_mutex& logLock() {
    // Never destroyed: objects with static lifetime may log while the process ends.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

} // namespace vx::sys::Logger
