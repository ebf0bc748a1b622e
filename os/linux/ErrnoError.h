#pragma once
// Win32 error numbers for failed Linux calls.

#include <cstdint>

namespace vx::os::linux_backend {

// The Win32 error for the errno value of a failed call.
std::uint32_t win32ErrorOf(int error);

} // namespace vx::os::linux_backend
