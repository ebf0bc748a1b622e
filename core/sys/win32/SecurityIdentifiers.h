#pragma once
// Security identifiers of tokens and of the console user, their text form and account names.
// None of these functions throws: failures answer false, null or the empty text.

#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "os/Security.h"

#include <memory>
#include <string>

namespace vx::sys::win32 {

// The identifier of the users logged on locally, "S-1-2-0", as an owning object; null when it
// cannot be made.
std::unique_ptr<WindowsSecurityIdentifier> createLocalUsersIdentifier();

// An identifier of the local allocator read from its text form; null for any other text.
void* sidFromString(const std::string& text);
void* localUsersSid();

// The text form, or the empty text when the identifier cannot be converted.
std::string sidToString(const void* sid);

// The user identifier of a token, copied into memory that the caller releases with localFree.
bool getTokenUserSid(os::security::Token token, void*& sid);

// The identifier of the user logged on at the console; sid stays null when there is none.
bool getActiveConsoleUserSid(void*& sid);

// The account name on the local machine (without its domain), or the empty text.
std::string lookupAccountName(const void* sid);

// Releases memory of the platform's local allocator; nothing for null.
void localFree(void* memory);

} // namespace vx::sys::win32
