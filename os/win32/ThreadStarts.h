#pragma once
// The start records of the threads that createSuspendedThread made and nothing has resumed,
// cancelled or closed yet (os/Thread.h).

#include "os/Handle.h"

#include <cstddef>

namespace vx::os::win32_backend {

// Called as the handle closes: a thread that never started ends without running its entry, so
// that neither it nor its record is left behind, suspended for good.
void endUnstartedThread(Handle thread);

std::size_t unstartedThreadCount();

} // namespace vx::os::win32_backend
