/*
 * Wraps the platform calls that extend and print an access list, turning the error codes they
 * return into a plain success or failure for the caller.
 */
#include "core/sys/win32/AccessLists.h"

#include "os/Error.h"

namespace vx::sys::win32 {

bool addAclEntries(void* object, std::uint32_t objectType, const void* trustee,
                   std::uint32_t trusteeForm, std::uint32_t accessMask, std::uint32_t accessMode,
                   std::uint32_t inheritance) {
    const std::uint32_t result = os::security::addAccessEntry(
        object, objectType, trustee, trusteeForm, accessMask, accessMode, inheritance);
    if (result != os::ErrorSuccess) {
        // The platform call returns its error as a value, so it is stored here for callers that
        // read the last error.
        os::setLastError(result);
        return false;
    }
    return true;
}

std::string getDaclText(void* object, std::uint32_t objectType) {
    std::string text;
    if (os::security::daclText(object, objectType, text) != os::ErrorSuccess)
        return {};
    // The platform's length may count the terminating zero.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace vx::sys::win32
