#pragma once
// Win32 error numbers for failed Linux file and folder calls, as the Windows file functions
// report the same conditions.

#include <cstdint>

namespace vx::os::linux_backend {

// The Win32 error for the errno value of a failed file or folder call.
std::uint32_t fileErrorOf(int error);

} // namespace vx::os::linux_backend
