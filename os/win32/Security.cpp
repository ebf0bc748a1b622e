#include "os/Security.h"

#include "os/Error.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>

namespace vx::os::security {

namespace {
bool failed() {
    setLastError(::GetLastError());
    return false;
}
} // namespace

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
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidA(text.c_str(), &sid)) {
        setLastError(::GetLastError());
        return nullptr;
    }
    return sid;
}

bool sidToString(const void* sid, std::string& text) {
    char* converted = nullptr;
    if (sid == nullptr || !::ConvertSidToStringSidA(const_cast<PSID>(sid), &converted))
        return failed();
    text = converted;
    ::LocalFree(converted);
    return true;
}

bool isValidSid(const void* sid) {
    return sid != nullptr && ::IsValidSid(const_cast<PSID>(sid));
}

std::uint32_t sidLength(const void* sid) {
    return isValidSid(sid) ? ::GetLengthSid(const_cast<PSID>(sid)) : 0;
}

bool copySid(std::uint32_t destinationSize, void* destination, const void* source) {
    if (!::CopySid(destinationSize, destination, const_cast<PSID>(source)))
        return failed();
    return true;
}

bool equalSid(const void* first, const void* second) {
    return isValidSid(first) && isValidSid(second) &&
           ::EqualSid(const_cast<PSID>(first), const_cast<PSID>(second));
}

bool lookupAccountSid(const void* sid, std::string& name, std::string& domain) {
    char nameBuffer[256];
    char domainBuffer[256];
    DWORD nameLength = sizeof nameBuffer;
    DWORD domainLength = sizeof domainBuffer;
    SID_NAME_USE use;
    if (!::LookupAccountSidA(nullptr, const_cast<PSID>(sid), nameBuffer, &nameLength, domainBuffer,
                             &domainLength, &use))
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
    const DWORD length = ::GetLengthSid(information->User.Sid);
    void* sid = ::LocalAlloc(LMEM_FIXED, length);
    const bool copied = sid != nullptr && ::CopySid(length, sid, information->User.Sid);
    if (!copied) {
        setLastError(::GetLastError());
        if (sid != nullptr)
            ::LocalFree(sid);
        sid = nullptr;
    }
    ::LocalFree(information);
    return sid;
}

bool duplicateImpersonationToken(Token token, Token& duplicate) {
    HANDLE copy = nullptr;
    if (!::DuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                            TokenImpersonation, &copy))
        return failed();
    duplicate = copy;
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
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &handle))
        return failed();
    token = handle;
    return true;
}

bool openProcessToken(Token& token) {
    HANDLE handle = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &handle))
        return failed();
    token = handle;
    return true;
}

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
        const DWORD conversionError = ::GetLastError();
        ::LocalFree(descriptor);
        return conversionError;
    }
    text.assign(converted, length);
    ::LocalFree(converted);
    ::LocalFree(descriptor);
    return ErrorSuccess;
}

} // namespace vx::os::security
