// The test hook over the wait trace, kept apart so that the waits do not include the test header.

#include "os/Testing.h"
#include "os/common/WaitTrace.h"

namespace vx::os::testing {

std::uint32_t lastWaitMilliseconds() {
    return common::recordedWaitMilliseconds();
}

} // namespace vx::os::testing
