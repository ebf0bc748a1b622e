/*
 * Adds an allow or deny entry for one identifier to the access list of the object behind
 * getHandle(), which the deriving class supplies. setAccess turns the access kind into a mask
 * through accessMaskOf and passes it to addAclEntries with the object type fixed at construction.
 * It logs the list as text before and after the change, also when the change failed.
 */
#include "core/sys/win32/WinSecurableObject.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/AccessLists.h"
#include "core/sys/win32/SecurityIdentifier.h"
#include "os/Error.h"
#include "os/Security.h"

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

bool WinSecurableObject::setAccess(const SecurityIdentifier& sid, bool allow, std::uint32_t kind) {
    const std::uint32_t mask = accessMaskOf(kind);
    VX_LOG(Logger::Verbose) << "access list before: " << getDaclText(getHandle(), objectType_);
    const bool added = addAclEntries(
        getHandle(), objectType_, sid.getSid(), os::security::TrusteeIsSid, mask,
        allow ? os::security::GrantAccess : os::security::DenyAccess, os::security::NoInheritance);
    if (!added) {
        // Read first, because formatting and logging the message may replace the thread's last
        // error.
        const std::uint32_t error = os::lastError();
        VX_LOG(Logger::Error) << "cannot change the access list: "
                              << toNarrow(formatSystemError(error));
        os::setLastError(error);
    }
    VX_LOG(Logger::Verbose) << "access list after: " << getDaclText(getHandle(), objectType_);
    return added;
}

} // namespace vx::sys::win32
