#pragma once
// Re-registering a service's start type in its registry key.

#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

// Clears the service's deletion mark ("DeleteFlag") and writes its "Start" type. Answers the
// registry's result of opening the key when that fails, else of writing "Start"; a mark that
// cannot be deleted is logged and does not stop the write.
std::uint32_t setServiceStart(const Logger::Logged& logger, const std::string& serviceName,
                              std::uint32_t startType);

} // namespace vx::sys::win32
