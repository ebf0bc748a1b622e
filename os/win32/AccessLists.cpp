/*
 * Adds an entry to the access list of an open Windows object and renders such a list as SDDL text.
 * Both functions fetch the list through the object's handle, return a Win32 error code with 0 for
 * success, and free the memory that the system allocated for them.
 */
#include "os/Security.h"

#include "os/Error.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace vx::os::security {

std::uint32_t addAccessEntry(void* object, std::uint32_t objectType, const void* trustee,
                             std::uint32_t trusteeForm, std::uint32_t accessMask,
                             std::uint32_t accessMode, std::uint32_t inheritance) {
    const auto type = static_cast<SE_OBJECT_TYPE>(objectType);
    // This will point into the descriptor rather than to memory of its own, so the descriptor must
    // live until the merge is done and is the one to be freed.
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &current, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;

    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = accessMask;
    entry.grfAccessMode = static_cast<ACCESS_MODE>(accessMode);
    entry.grfInheritance = inheritance;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = static_cast<TRUSTEE_FORM>(trusteeForm);
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    // The field carries a name or a SID pointer, depending on the trustee form; the cast only
    // satisfies its type.
    entry.Trustee.ptstrName = static_cast<LPSTR>(const_cast<void*>(trustee));

    PACL merged = nullptr;
    // Builds a new list and leaves the current one as it is, so the object changes only with the
    // call that follows.
    error = ::SetEntriesInAclA(1, &entry, current, &merged);
    if (error == ERROR_SUCCESS) {
        error = ::SetSecurityInfo(object, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged,
                                  nullptr);
        ::LocalFree(merged);
    }
    ::LocalFree(descriptor);
    return error;
}

std::uint32_t daclText(void* object, std::uint32_t objectType, std::string& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(object, static_cast<SE_OBJECT_TYPE>(objectType),
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                                    &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    char* converted = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &converted, nullptr) == 0) {
        // Read before the descriptor is freed, as a later system call may replace the last error.
        // The caller's text stays untouched on this path.
        error = ::GetLastError();
    } else {
        text = converted;
        ::LocalFree(converted);
    }
    ::LocalFree(descriptor);
    return error;
}

} // namespace vx::os::security
