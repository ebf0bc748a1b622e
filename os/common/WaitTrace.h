#pragma once
// Records the milliseconds each wait hands to the platform, for the test hook of os/Testing.h.

#include <cstdint>

namespace vx::os::common {

void recordWaitMilliseconds(std::uint32_t milliseconds);
// What the calling thread's last wait recorded.
std::uint32_t recordedWaitMilliseconds();

} // namespace vx::os::common
