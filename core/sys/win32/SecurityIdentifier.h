#pragma once
// A security identifier as the access-list code takes it.

namespace vx::sys {

class SecurityIdentifier {
public:
    virtual ~SecurityIdentifier() = default;
    // The platform's identifier (a PSID); owned by this object and valid while it lives.
    virtual void* getSid() const = 0;
};

} // namespace vx::sys
