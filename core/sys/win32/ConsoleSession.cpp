/*
 * Passes both questions straight to the platform's session functions and hands back their answers
 * unchanged, NoConsoleSession included.
 */
#include "core/sys/win32/ConsoleSession.h"

#include "os/Sessions.h"

namespace vx::sys::win32 {

std::uint32_t getActiveConsoleSessionId() {
    return os::sessions::activeConsoleSessionId();
}

bool queryUserToken(std::uint32_t sessionId, os::security::Token& token) {
    return os::sessions::queryUserToken(sessionId, token);
}

} // namespace vx::sys::win32
