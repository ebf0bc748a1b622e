#pragma once
// Records the milliseconds each wait hands to the platform, for the test hook of os/Testing.h.

#include <cstdint>

namespace vx::os::common {

void recordWaitMilliseconds(std::uint32_t milliseconds);

} // namespace vx::os::common
