#pragma once
// A scoped attachment of the calling thread to the desktop the user works on: the one that
// receives input, else Winlogon, Default and Screen-saver in turn. A display call that failed on
// the thread's own desktop is tried once more inside such a scope. Built and destroyed on the
// thread it attaches.

#include "core/sys/win32/ConnectToDesktop.h"

namespace vx::sys::win32 {

class ConnectToUserDesktop : public ConnectToDesktop {
public:
    // Never throws: each desktop that cannot be opened is logged at WARN, none at all at ERROR,
    // and then the thread stays where it was.
    explicit ConnectToUserDesktop(const Logger::Logged* logger);
};

} // namespace vx::sys::win32
