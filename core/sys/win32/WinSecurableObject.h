#pragma once
// A kernel object of this process whose access list ISecurableObject::setAccess edits.

#include "core/sys/logger/Logged.h"
#include "core/sys/threads/ISecurableObject.h"
#include "os/Handle.h"
#include "os/Security.h"

#include <cstdint>

namespace vx::sys::win32 {

class WinSecurableObject : public virtual Logger::Logged, public ISecurableObject {
public:
    explicit WinSecurableObject(std::uint32_t objectType = os::security::KernelObject)
        : objectType_(objectType) {}

    // Adds an entry allowing (or denying) the identifier the access of that kind to the object's
    // access list. Never throws for a platform failure: false, with the thread's last error.
    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override;

    // The access mask of an access kind: read, write, execute or all; 0 for any other kind.
    static std::uint32_t accessMaskOf(std::uint32_t kind);

    virtual os::Handle getHandle() const = 0;

private:
    std::uint32_t objectType_;
};

} // namespace vx::sys::win32
