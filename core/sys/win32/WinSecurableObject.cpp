#include "core/sys/win32/WinSecurableObject.h"

#include "os/Error.h"

namespace vx::sys::win32 {

std::uint32_t WinSecurableObject::accessMaskOf(std::uint32_t kind) {
    switch (kind) {
    case AccessRead:
        return 0x120089;
    case AccessWrite:
        return 0x120116;
    case AccessExecute:
        return 0x1200A0;
    case AccessAll:
        return 0x1F01FF;
    default:
        return 0;
    }
}

bool WinSecurableObject::setAccess(const SecurityIdentifier&, bool, std::uint32_t) {
    // Access lists come with the security identifiers; until then no entry can be added.
    static_cast<void>(objectType_);
    os::setLastError(os::ErrorNotSupported);
    return false;
}

} // namespace vx::sys::win32
