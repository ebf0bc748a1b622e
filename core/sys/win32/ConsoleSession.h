#pragma once
// The session attached to the physical console and the token of its user.

#include "os/Sessions.h"

#include <cstdint>

namespace vx::sys::win32 {

using os::sessions::NoConsoleSession;

// The console session's id; NoConsoleSession when none is attached, 0 when the platform does
// not have the function.
std::uint32_t getActiveConsoleSessionId();

// The primary token of the user logged on to the session; false when there is none or the
// platform lacks the function. The caller closes the token (os::closeHandle).
bool queryUserToken(std::uint32_t sessionId, os::security::Token& token);

} // namespace vx::sys::win32
