#pragma once
// A security identifier obtained from the platform, owned and released with the local free.

#include "core/sys/object/Identity.h"
#include "core/sys/win32/SecurityIdentifier.h"

namespace vx::sys::win32 {

class WindowsSecurityIdentifier : public SecurityIdentifier, public Identity {
public:
    // Takes ownership of sid (memory of the local allocator). The identity's context is the
    // identifier's text form, sanitised; empty when the identifier cannot be turned into text.
    explicit WindowsSecurityIdentifier(void* sid);
    ~WindowsSecurityIdentifier() override;
    WindowsSecurityIdentifier(const WindowsSecurityIdentifier&) = delete;
    WindowsSecurityIdentifier& operator=(const WindowsSecurityIdentifier&) = delete;

    void* getSid() const override { return sid_; }

private:
    void* sid_;
};

} // namespace vx::sys::win32
