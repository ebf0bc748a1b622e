#pragma once
// Editing and printing the discretionary access list of a securable object.

#include "os/Security.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

using os::security::AccessMode;
using os::security::ObjectType;
using os::security::TrusteeForm;

// Adds one explicit entry {accessMask, accessMode, inheritance} for the trustee (a security
// identifier or an account name, as trusteeForm says) to the object's discretionary list.
// False with the failing step's error in the thread's last error.
bool addAclEntries(void* object, std::uint32_t objectType, const void* trustee,
                   std::uint32_t trusteeForm, std::uint32_t accessMask, std::uint32_t accessMode,
                   std::uint32_t inheritance);

// The object's discretionary list in the security-descriptor text form; the empty text when
// it cannot be read or converted.
std::string getDaclText(void* object, std::uint32_t objectType);

} // namespace vx::sys::win32
