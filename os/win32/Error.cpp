#include "os/Error.h"

#include <windows.h>

namespace vx::os {

std::uint32_t lastError() {
    return ::GetLastError();
}

void setLastError(std::uint32_t code) {
    ::SetLastError(code);
}

} // namespace vx::os
