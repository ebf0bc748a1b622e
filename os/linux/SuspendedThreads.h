#pragma once
// The threads made by createSuspendedThread (os/Thread.h) that wait at their gate.

#include <cstddef>

namespace vx::os::linux_backend {

std::size_t suspendedThreadCount();

} // namespace vx::os::linux_backend
