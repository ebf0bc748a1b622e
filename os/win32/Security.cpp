/*
 * Wraps the Windows calls for SIDs, tokens and access lists. SIDs made here are LocalAlloc blocks
 * that the caller owns and releases with localFree, while tokens come back as open handles. The
 * functions that answer a bool or a pointer generally record a failure through setLastError;
 * addAccessEntry and daclText return the error code instead. Output parameters are filled on
 * success, so a caller should read them only then.
 */
#include "os/Security.h"

#include "os/Error.h"
#include "os/common/HexDigit.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <vector>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

namespace vx::os::security {

namespace {
// Must directly follow the failing call, since another system call in between could replace the
// error it reads.
bool failed() {
    setLastError(::GetLastError());
    return false;
}
constexpr std::uint32_t ErrorInvalidSid = 1337;

// A decimal or "0x" hexadecimal number no larger than the limit.
bool parseSidNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    // The prefix counts only when something follows it, so a bare "0x" is read as decimal and
    // refused at the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return false;
    value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = hexDigitValue(c);
        if (digit < 0 || digit >= (hex ? 16 : 10))
            return false;
        // The limit is tested after each digit, so value never exceeds 48 bits before the next
        // multiplication and 64 bits cannot overflow. With the limit 0xFFFFFFFF, "4294967296"
        // reaches 429496729 and is refused at its last digit.
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return false;
    }
    return true;
}

// The numeric form "S-1-<authority>(-<sub-authority>){0,15}", built with InitializeSid. The
// system parsers differ in what they let pass (wine's takes a trailing dash and more than 15
// sub-authorities, and refuses none at all), while callers need one answer everywhere.
Sid numericSid(const std::string& text) {
    std::vector<std::uint64_t> parts;
    // Skips the "S-" that sidFromString has already checked. "S-1-5-32-544" gives the parts 1, 5,
    // 32 and 544, so two sub-authorities; a trailing or doubled dash gives an empty part, which
    // parseSidNumber refuses.
    std::size_t start = 2;
    for (;;) {
        const std::size_t dash = text.find('-', start);
        const std::string part =
            text.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
        std::uint64_t value = 0;
        // The second part is the authority, which has 48 bits; the others must fit in 32.
        if (!parseSidNumber(part, parts.size() == 1 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull, value))
            return nullptr;
        parts.push_back(value);
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // The size test comes first because parts[1] is read below and the subtraction is unsigned.
    // "S-1" has one part and is refused.
    if (parts.size() < 2 || parts[0] != SID_REVISION || parts.size() - 2 > SID_MAX_SUB_AUTHORITIES)
        return nullptr;
    const auto count = static_cast<BYTE>(parts.size() - 2);
    SID_IDENTIFIER_AUTHORITY authority;
    // The authority is stored with its highest byte first: for 5, the shifts 40 down to 8 give
    // zero and the last byte is 5.
    for (int i = 0; i < 6; ++i)
        authority.Value[i] = static_cast<BYTE>(parts[1] >> (40 - 8 * i));
    void* sid = ::LocalAlloc(LMEM_FIXED, ::GetSidLengthRequired(count));
    if (sid == nullptr)
        return nullptr;
    ::InitializeSid(sid, &authority, count);
    for (BYTE i = 0; i < count; ++i)
        *::GetSidSubAuthority(sid, i) = static_cast<DWORD>(parts[i + 2]);
    return win32_backend::sidOf(sid);
}

// Lets through only the form of the two-letter SDDL aliases, such as "BA", so no other spelling
// reaches the system's parser. Lower case is refused.
bool isSidAlias(const std::string& text) {
    return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}

} // namespace

// A size of zero is raised to one, so a successful result always has at least one byte behind it.
void* localAlloc(std::size_t size) {
    void* memory = ::LocalAlloc(LMEM_FIXED, size == 0 ? 1 : size);
    if (memory == nullptr)
        setLastError(::GetLastError());
    return memory;
}

void localFree(void* memory) {
    if (memory != nullptr)
        ::LocalFree(memory);
}

Sid sidFromString(const std::string& text) {
    if (text.rfind("S-", 0) == 0) {
        Sid sid = numericSid(text);
        if (sid == nullptr)
            setLastError(ErrorInvalidSid);
        return sid;
    }
    PSID sid = nullptr;
    if (!isSidAlias(text) || !::ConvertStringSidToSidA(text.c_str(), &sid)) {
        setLastError(ErrorInvalidSid);
        return nullptr;
    }
    // The system allocates this SID with LocalAlloc too, so the caller releases it just like one
    // from numericSid.
    return win32_backend::sidOf(sid);
}

bool sidToString(ConstSid sid, std::string& text) {
    char* converted = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(win32_backend::nativeSid(sid), &converted))
        return failed();
    text = converted;
    ::LocalFree(converted);
    return true;
}

bool isValidSid(ConstSid sid) {
    return sid != nullptr && ::IsValidSid(win32_backend::nativeSid(sid));
}

std::uint32_t sidLength(ConstSid sid) {
    // The length is read from the SID's own header, so validity is checked first; an invalid or
    // null SID gives 0.
    return isValidSid(sid) ? ::GetLengthSid(win32_backend::nativeSid(sid)) : 0;
}

bool copySid(std::uint32_t destinationSize, Sid destination, ConstSid source) {
    // Not every CopySid says why it failed: a short destination is 122 everywhere.
    if (isValidSid(source) &&
        (destination == nullptr ||
         destinationSize < ::GetLengthSid(win32_backend::nativeSid(source)))) {
        setLastError(ErrorInsufficientBuffer);
        return false;
    }
    if (!::CopySid(destinationSize, destination, win32_backend::nativeSid(source)))
        return failed();
    return true;
}

bool equalSid(ConstSid first, ConstSid second) {
    // An invalid SID equals nothing, so two nulls compare as different.
    return isValidSid(first) && isValidSid(second) &&
           ::EqualSid(win32_backend::nativeSid(first), win32_backend::nativeSid(second));
}

bool lookupAccountSid(ConstSid sid, std::string& name, std::string& domain) {
    char nameBuffer[256];
    char domainBuffer[256];
    // The lengths go in as buffer capacities and come back as string lengths. A name that does not
    // fit makes the call fail rather than be cut short.
    DWORD nameLength = sizeof nameBuffer;
    DWORD domainLength = sizeof domainBuffer;
    SID_NAME_USE use;
    if (!::LookupAccountSidA(nullptr, win32_backend::nativeSid(sid), nameBuffer, &nameLength,
                             domainBuffer, &domainLength, &use))
        return failed();
    name = nameBuffer;
    domain = domainBuffer;
    return true;
}

Sid tokenUserSid(Token token) {
    if (token == nullptr) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    DWORD needed = 0;
    // Asked with no buffer, the call is expected to fail with ERROR_INSUFFICIENT_BUFFER and put
    // the size in needed.
    if (::GetTokenInformation(token, TokenUser, nullptr, 0, &needed) ||
        ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        setLastError(::GetLastError());
        return nullptr;
    }
    auto* information = static_cast<TOKEN_USER*>(::LocalAlloc(LMEM_FIXED, needed));
    if (information == nullptr) {
        setLastError(::GetLastError());
        return nullptr;
    }
    if (!::GetTokenInformation(token, TokenUser, information, needed, &needed)) {
        setLastError(::GetLastError());
        ::LocalFree(information);
        return nullptr;
    }
    // The SID lies inside the information block, so it is copied into a block of its own before
    // that one is freed.
    const DWORD length = ::GetLengthSid(information->User.Sid);
    void* sid = ::LocalAlloc(LMEM_FIXED, length);
    const bool copied = sid != nullptr && ::CopySid(length, sid, information->User.Sid);
    if (!copied) {
        // The error is recorded before LocalFree, which could replace it.
        setLastError(::GetLastError());
        if (sid != nullptr)
            ::LocalFree(sid);
        sid = nullptr;
    }
    ::LocalFree(information);
    return win32_backend::sidOf(sid);
}

// The result can be assigned to a thread, whereas the token from duplicatePrimaryToken can start a
// process. MAXIMUM_ALLOWED asks for whatever rights the caller can be granted, and the caller must
// close the new handle.
bool duplicateImpersonationToken(Token token, Token& duplicate) {
    HANDLE copy = nullptr;
    if (!::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                            TokenImpersonation, &copy))
        return failed();
    duplicate = win32_backend::tokenOf(copy);
    return true;
}

bool duplicatePrimaryToken(Token token, Token& duplicate) {
    HANDLE copy = nullptr;
    if (!::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                            &copy))
        return failed();
    duplicate = win32_backend::tokenOf(copy);
    return true;
}

bool impersonateLoggedOnUser(Token token) {
    return ::ImpersonateLoggedOnUser(token) ? true : failed();
}

bool revertToSelf() {
    return ::RevertToSelf() ? true : failed();
}

bool openThreadToken(Token& token) {
    HANDLE handle = nullptr;
    // TRUE makes the access check use the process's identity instead of the impersonated one,
    // which may lack the right to open the token. A thread that is not impersonating has no token,
    // and the call fails.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE,
                           TRUE, &handle))
        return failed();
    token = win32_backend::tokenOf(handle);
    return true;
}

bool openProcessToken(Token& token) {
    HANDLE handle = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &handle))
        return failed();
    token = win32_backend::tokenOf(handle);
    return true;
}

// Reads the object's access list, merges one entry into it and writes the result back. These are
// separate steps, so a change made by someone else in between is overwritten. trusteeForm decides
// whether trustee is taken as a SID or as a name.
std::uint32_t addAccessEntry(void* object, std::uint32_t objectType, const void* trustee,
                             std::uint32_t trusteeForm, std::uint32_t accessMask,
                             std::uint32_t accessMode, std::uint32_t inheritance) {
    PACL oldList = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = ::GetSecurityInfo(object, static_cast<SE_OBJECT_TYPE>(objectType),
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldList, nullptr,
                                    &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    EXPLICIT_ACCESS_A entry{};
    entry.grfAccessPermissions = accessMask;
    entry.grfAccessMode = static_cast<ACCESS_MODE>(accessMode);
    entry.grfInheritance = inheritance;
    entry.Trustee.pMultipleTrustee = nullptr;
    entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entry.Trustee.TrusteeForm = static_cast<TRUSTEE_FORM>(trusteeForm);
    entry.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    entry.Trustee.ptstrName = static_cast<LPSTR>(const_cast<void*>(trustee));
    PACL merged = nullptr;
    // Builds a new list and leaves oldList alone. oldList points into descriptor, so descriptor
    // must stay allocated until this call is done.
    error = ::SetEntriesInAclA(1, &entry, oldList, &merged);
    if (error == ERROR_SUCCESS)
        error = ::SetSecurityInfo(object, static_cast<SE_OBJECT_TYPE>(objectType),
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, merged, nullptr);
    if (merged != nullptr)
        ::LocalFree(merged);
    ::LocalFree(descriptor);
    return error;
}

std::uint32_t daclText(void* object, std::uint32_t objectType, std::string& text) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = ::GetSecurityInfo(object, static_cast<SE_OBJECT_TYPE>(objectType),
                                          DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                          nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    char* converted = nullptr;
    ULONG length = 0;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &converted, &length)) {
        // Saved before LocalFree, which could change it.
        const DWORD conversionError = ::GetLastError();
        ::LocalFree(descriptor);
        return conversionError;
    }
    text.assign(converted, length);
    ::LocalFree(converted);
    ::LocalFree(descriptor);
    return ErrorSuccess;
}

bool isAdministratorsMember(bool& member) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators)) {
        setLastError(GetLastError());
        return false;
    }
    BOOL isMember = FALSE;
    // A null token means the calling thread's impersonation token, or the process's identity if
    // there is none. The group must be enabled: in a token where it serves only to deny access,
    // the answer is false.
    const BOOL asked = CheckTokenMembership(nullptr, administrators, &isMember);
    // Read before FreeSid can change it; it matters only when asked is false.
    const DWORD error = GetLastError();
    FreeSid(administrators);
    if (!asked) {
        setLastError(error);
        return false;
    }
    member = isMember != FALSE;
    return true;
}

} // namespace vx::os::security
