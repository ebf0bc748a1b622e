#include "os/Security.h"

#include "os/Error.h"

#include <windows.h>

#include <sddl.h>

#include <cstring>
#include <vector>

namespace vx::os::security {

namespace {
constexpr std::uint32_t ErrorInvalidSid = 1337;
constexpr DWORD AccountNameLength = 256;

// The system functions take the identifier without checking it first; these answers match the
// other backend's for a null or malformed one.
bool checkSid(const void* sid) {
    if (sid == nullptr || ::IsValidSid(const_cast<void*>(sid)) == 0) {
        setLastError(ErrorInvalidSid);
        return false;
    }
    return true;
}

// A decimal or "0x" hexadecimal number no larger than the limit.
bool parseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t start = hex ? 2 : 0;
    if (text.size() == start)
        return false;
    value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        std::uint64_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return false;
        value = value * (hex ? 16 : 10) + digit;
        if (value > limit)
            return false;
    }
    return true;
}

// The numeric form "S-1-<authority>(-<sub-authority>){0,15}", built with InitializeSid. The
// system parsers differ in what they let pass (wine's takes a trailing dash and more than 15
// sub-authorities), while callers need one answer for a malformed text everywhere.
Sid numericSid(const std::string& text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 2;
    for (;;) {
        const std::size_t dash = text.find('-', start);
        const std::string part =
            text.substr(start, dash == std::string::npos ? std::string::npos : dash - start);
        std::uint64_t value = 0;
        if (!parseNumber(part, parts.size() == 1 ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull, value))
            return nullptr;
        parts.push_back(value);
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    if (parts.size() < 2 || parts[0] != SID_REVISION || parts.size() - 2 > SID_MAX_SUB_AUTHORITIES)
        return nullptr;
    const auto count = static_cast<BYTE>(parts.size() - 2);
    SID_IDENTIFIER_AUTHORITY authority;
    for (int i = 0; i < 6; ++i)
        authority.Value[i] = static_cast<BYTE>(parts[1] >> (40 - 8 * i));
    void* sid = ::LocalAlloc(LMEM_FIXED, ::GetSidLengthRequired(count));
    if (sid == nullptr)
        return nullptr;
    ::InitializeSid(sid, &authority, count);
    for (BYTE i = 0; i < count; ++i)
        *::GetSidSubAuthority(sid, i) = static_cast<DWORD>(parts[i + 2]);
    return sid;
}

bool isAlias(const std::string& text) {
    return text.size() == 2 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'A' && text[1] <= 'Z';
}
} // namespace

void* localAlloc(std::size_t size) {
    return ::LocalAlloc(LMEM_FIXED, size == 0 ? 1 : size);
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
    if (!isAlias(text) || ::ConvertStringSidToSidA(text.c_str(), &sid) == 0) {
        setLastError(ErrorInvalidSid);
        return nullptr;
    }
    return sid;
}

bool sidToString(const void* sid, std::string& text) {
    if (!checkSid(sid))
        return false;
    char* converted = nullptr;
    if (::ConvertSidToStringSidA(const_cast<void*>(sid), &converted) == 0)
        return false;
    text = converted;
    ::LocalFree(converted);
    return true;
}

bool isValidSid(const void* sid) {
    return sid != nullptr && ::IsValidSid(const_cast<void*>(sid)) != 0;
}

std::uint32_t sidLength(const void* sid) {
    return isValidSid(sid) ? ::GetLengthSid(const_cast<void*>(sid)) : 0;
}

bool copySid(std::uint32_t destinationSize, void* destination, const void* source) {
    if (!checkSid(source))
        return false;
    // Not every CopySid says why it failed; a short destination is 122 everywhere.
    if (destination == nullptr || destinationSize < ::GetLengthSid(const_cast<void*>(source))) {
        setLastError(ErrorInsufficientBuffer);
        return false;
    }
    return ::CopySid(destinationSize, destination, const_cast<void*>(source)) != 0;
}

bool equalSid(const void* first, const void* second) {
    return isValidSid(first) && isValidSid(second) &&
           ::EqualSid(const_cast<void*>(first), const_cast<void*>(second)) != 0;
}

bool lookupAccountSid(const void* sid, std::string& name, std::string& domain) {
    if (!checkSid(sid))
        return false;
    char nameBuffer[AccountNameLength];
    char domainBuffer[AccountNameLength];
    DWORD nameLength = AccountNameLength;
    DWORD domainLength = AccountNameLength;
    SID_NAME_USE use;
    if (::LookupAccountSidA(nullptr, const_cast<void*>(sid), nameBuffer, &nameLength, domainBuffer,
                            &domainLength, &use) == 0)
        return false;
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
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    if (needed == 0)
        return nullptr;
    void* information = ::LocalAlloc(LMEM_FIXED, needed);
    if (information == nullptr)
        return nullptr;
    Sid copy = nullptr;
    if (::GetTokenInformation(token, TokenUser, information, needed, &needed) != 0) {
        PSID user = static_cast<TOKEN_USER*>(information)->User.Sid;
        const DWORD length = ::GetLengthSid(user);
        copy = ::LocalAlloc(LMEM_FIXED, length);
        if (copy != nullptr)
            std::memcpy(copy, user, length);
    }
    const DWORD error = ::GetLastError();
    ::LocalFree(information);
    ::SetLastError(error);
    return copy;
}

bool duplicateImpersonationToken(Token token, Token& duplicate) {
    HANDLE result = nullptr;
    if (::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                           TokenImpersonation, &result) == 0)
        return false;
    duplicate = result;
    return true;
}

bool impersonateLoggedOnUser(Token token) {
    return ::ImpersonateLoggedOnUser(token) != 0;
}

bool revertToSelf() {
    return ::RevertToSelf() != 0;
}

bool openThreadToken(Token& token) {
    HANDLE result = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &result) == 0)
        return false;
    token = result;
    return true;
}

bool openProcessToken(Token& token) {
    HANDLE result = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &result) == 0)
        return false;
    token = result;
    return true;
}

} // namespace vx::os::security
