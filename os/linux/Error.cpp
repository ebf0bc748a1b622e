#include "os/Error.h"

namespace vx::os {

namespace {
thread_local std::uint32_t threadLastError = ErrorSuccess;
}

std::uint32_t lastError() { return threadLastError; }

void setLastError(std::uint32_t code) { threadLastError = code; }

} // namespace vx::os
