#pragma once
// A kernel object whose access list can be edited, so that other processes may open it.

#include <cstdint>

namespace vx::sys {

class SecurityIdentifier;

// The access kinds of ISecurableObject::setAccess.
enum AccessKind : std::uint32_t {
    AccessRead = 1,
    AccessWrite = 2,
    AccessExecute = 4,
    AccessAll = 7,
};

class ISecurableObject {
public:
    virtual ~ISecurableObject() = default;
    // Allows (or denies) the identifier the access of that kind; true on success.
    virtual bool setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) = 0;
};

} // namespace vx::sys
