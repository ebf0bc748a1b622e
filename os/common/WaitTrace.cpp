/*
 * Keeps the last recorded wait time per thread: a thread reads back its own value, 0 before any.
 */
#include "os/common/WaitTrace.h"

#include "os/Testing.h"

namespace vx::os {

namespace {
thread_local std::uint32_t lastMilliseconds = 0;
}

void common::recordWaitMilliseconds(std::uint32_t milliseconds) {
    lastMilliseconds = milliseconds;
}

std::uint32_t testing::lastWaitMilliseconds() {
    return lastMilliseconds;
}

} // namespace vx::os
