#pragma once
// A kernel object of this process whose access list ISecurableObject::setAccess edits.

#include "core/sys/ISecurableObject.h"
#include "core/sys/Identity.h"
#include "os/Handle.h"

#include <cstdint>

namespace vx::sys::win32 {

// The platform's object types of access-list calls.
constexpr std::uint32_t KernelObjectType = 6;

class WinSecurableObject : public virtual Identity, public ISecurableObject {
public:
    explicit WinSecurableObject(std::uint32_t objectType = KernelObjectType)
        : objectType_(objectType) {}

    // Never throws for a platform failure: false, with the thread's last error.
    bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) override;

    // The access mask of an access kind: read, write, execute or all; 0 for any other kind.
    static std::uint32_t accessMaskOf(std::uint32_t kind);

    virtual os::Handle getHandle() const = 0;

private:
    std::uint32_t objectType_;
};

} // namespace vx::sys::win32
