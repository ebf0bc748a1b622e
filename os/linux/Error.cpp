#include "os/Error.h"

namespace vx::os {

namespace {
thread_local std::uint32_t threadLastError = ErrorSuccess;
}

std::uint32_t lastError() {
    return threadLastError;
}

void setLastError(std::uint32_t code) {
    threadLastError = code;
}

// The socket facility reports its failures through the thread's last error, as Winsock does.
std::uint32_t lastSocketError() {
    return threadLastError;
}

} // namespace vx::os
