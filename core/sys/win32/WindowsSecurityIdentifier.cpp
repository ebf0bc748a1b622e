#include "core/sys/win32/WindowsSecurityIdentifier.h"

#include "core/sys/win32/SecurityIdentifiers.h"

namespace vx::sys::win32 {

WindowsSecurityIdentifier::WindowsSecurityIdentifier(void* sid)
    : Identity("WindowsSecurityIdentifier", nullptr), sid_(sid) {
    // The base picks the own address when the context is empty; an identifier without a text
    // form has an empty context instead.
    setContext(sidToString(sid));
}

WindowsSecurityIdentifier::~WindowsSecurityIdentifier() {
    localFree(sid_);
}

} // namespace vx::sys::win32
