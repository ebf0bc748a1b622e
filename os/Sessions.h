#pragma once
// The console session and its user, and the desktops a thread can be attached to.

#include "os/Registry.h"
#include "os/Security.h"

#include <cstdint>
#include <string>

namespace vx::os::sessions {

// The session id WTSGetActiveConsoleSessionId answers when no session is attached.
constexpr std::uint32_t NoConsoleSession = 0xFFFFFFFF;

// The session attached to the physical console; NoConsoleSession when none is, 0 when the
// platform lacks the function (it is looked up at run time).
std::uint32_t activeConsoleSessionId();

// WTSQueryUserToken: the primary token of the user logged on to the session. False (lastError()
// set) when nobody is logged on there or the platform lacks the function. The caller closes the
// token with closeHandle.
bool queryUserToken(std::uint32_t sessionId, security::Token& token);

// LoadUserProfileA for the token's user of that account name: the root of the user's registry
// hive and the profile handle that unloadUserProfile takes. False with lastError() set.
bool loadUserProfile(security::Token token, const std::string& userName, registry::Key& hiveRoot,
                     Handle& profile);
bool unloadUserProfile(security::Token token, Handle profile);

using Desktop = void*;

// OpenDesktopA: null with lastError() set when the desktop cannot be opened.
Desktop openDesktop(const std::string& name, std::uint32_t flags, bool inheritable,
                    std::uint32_t access);
// OpenInputDesktop: the desktop that receives the user's input now (the secure desktop while the
// machine is locked or a consent prompt shows, which an ordinary process may not open); null
// with lastError() set when it cannot be opened.
Desktop openInputDesktop(std::uint32_t flags, bool inheritable, std::uint32_t access);
// GetThreadDesktop: not owned by the caller.
Desktop threadDesktop(std::uint32_t threadId);
// SetThreadDesktop for the calling thread. Refused (170) while the thread owns windows or hooks
// on its current desktop.
bool setThreadDesktop(Desktop desktop);
// CloseDesktop: false (lastError() 6) for a handle that is not an open desktop.
bool closeDesktop(Desktop desktop);
// The name of a desktop or window station (GetUserObjectInformationA, UOI_NAME): false with
// lastError() set when it cannot be read.
bool userObjectName(void* object, std::string& name);

} // namespace vx::os::sessions
