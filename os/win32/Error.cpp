/*
 * Passes the calling thread's system and Winsock error codes through with their values unchanged.
 */
#include "os/Error.h"

#include <winsock2.h>

namespace vx::os {

std::uint32_t lastError() {
    return ::GetLastError();
}

void setLastError(std::uint32_t code) {
    ::SetLastError(code);
}

std::uint32_t lastSocketError() {
    return static_cast<std::uint32_t>(::WSAGetLastError());
}

} // namespace vx::os
