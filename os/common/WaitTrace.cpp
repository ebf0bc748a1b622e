#include "os/common/WaitTrace.h"

namespace vx::os::common {

namespace {
thread_local std::uint32_t lastMilliseconds = 0;
}

void recordWaitMilliseconds(std::uint32_t milliseconds) {
    lastMilliseconds = milliseconds;
}

std::uint32_t recordedWaitMilliseconds() {
    return lastMilliseconds;
}

} // namespace vx::os::common
