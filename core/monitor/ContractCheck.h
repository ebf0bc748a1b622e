#pragma once
// Broken contracts inside this library (a caller passing more than a format holds, a field that
// does not fit its bits) are reported here and the operation goes on.

#include <cstdint>

namespace vx::sys::monitor {

// Reports one failed check; returns so that the caller can continue.
void reportFailedCheck(const char* expression, const char* file, int line);

// Number of failed checks reported since the process started.
std::uint64_t failedCheckCount();

} // namespace vx::sys::monitor

// Evaluates to the condition, reporting it when it is false.
#define VX_MONITOR_CHECK(condition)                                                                \
    ((condition) ? true                                                                            \
                 : (::vx::sys::monitor::reportFailedCheck(#condition, __FILE__, __LINE__), false))
