/*
 * Creates named shared memory sections, maps and unmaps views of them, and opens a section to the
 * console user by extending its access list. createMapping yields the handle that grantConsoleUser
 * and mapView take, and a view ends with unmapView. The helper classes build the security data
 * those calls point to, so their objects have to live until the system call has returned. Errors
 * travel in the thread's Windows last error, which is why codes are saved before cleanup and set
 * again after it.
 */
#include "os/SharedMemory.h"

#include "os/win32/NativeHandles.h"

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <vector>

namespace vx::os {

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// Windows 10 after build 10586, and every later major version.
bool administratorsOnlySupported() {
    // ntdll is mapped into every Windows process, so its handle is looked up without loading it,
    // and there is no reference to give back.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return false;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion == nullptr)
        return false;
    // RtlGetVersion reports the real version, while GetVersionEx answers according to the
    // program's manifest. The size field has to be filled in before the call.
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (rtlGetVersion(&version) != 0)
        return false;
    if (version.dwMajorVersion != 10)
        return version.dwMajorVersion > 10;
    // Windows 11 also reports major version 10, with higher build numbers, so it is accepted here:
    // 10586 gives false, 14393 and 22000 give true.
    return version.dwBuildNumber > 10586;
}

// Memory from AllocateAndInitializeSid has to go back through FreeSid; delete would not match it.
struct SidDeleter {
    void operator()(void* sid) const { ::FreeSid(sid); }
};

// A descriptor whose access list grants every section right to the built-in administrators.
class AdministratorsOnly {
public:
    AdministratorsOnly() {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID sid = nullptr;
        if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                        DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid))
            return;
        administrators_.reset(sid);
        // ACCESS_ALLOWED_ACE already holds the first DWORD of the SID, so that DWORD is subtracted
        // once. Here the SID has two subauthorities and takes 16 bytes: 8 + 12 + 16 - 4 = 32.
        const DWORD aclSize =
            sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid) - sizeof(DWORD);
        acl_.resize(aclSize);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        // The order counts: the list is initialized before the entry goes in, and the descriptor
        // before it receives the list. The descriptor keeps a pointer to the list, not a copy, so
        // acl_ must not be resized afterwards.
        if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
            !::AddAccessAllowedAce(acl, ACL_REVISION, SECTION_ALL_ACCESS, sid) ||
            !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
            return;
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        valid_ = true;
    }

    // The pointer leads into this object, and from there to descriptor_ and acl_, so the object
    // must stay alive and in place while it is used.
    SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }

private:
    std::unique_ptr<void, SidDeleter> administrators_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    // Set as the last step, once the list and the descriptor are complete.
    bool valid_ = false;
};

using WtsQueryUserTokenFunction = BOOL(WINAPI*)(ULONG, PHANDLE);

// The session library is loaded on demand: processes that never grant access do not need it.
WtsQueryUserTokenFunction userTokenQuery() {
    // Looked up once, on the first call, and a failed lookup is remembered too. The library is not
    // unloaded, so the pointer stays valid.
    static const WtsQueryUserTokenFunction query = [] {
        const HMODULE library = ::LoadLibraryA("wtsapi32.dll");
        if (library == nullptr)
            return WtsQueryUserTokenFunction{};
        return reinterpret_cast<WtsQueryUserTokenFunction>(
            reinterpret_cast<void*>(::GetProcAddress(library, "WTSQueryUserToken")));
    }();
    return query;
}

// The user of the active console session, or the local-logon group (S-1-2-0) when nobody can be
// found there.
class ConsoleTrustee {
public:
    ConsoleTrustee() {
        HANDLE token = nullptr;
        const DWORD session = ::WTSGetActiveConsoleSessionId();
        const auto queryUserToken = userTokenQuery();
        // 0xFFFFFFFF means that no session is attached to the console. The token query succeeds
        // only for highly privileged callers such as services under LocalSystem; for others it
        // fails and the group below is used.
        if (session != 0xFFFFFFFF && queryUserToken != nullptr && queryUserToken(session, &token)) {
            // The first call has no buffer and only reports the length needed; a length still at 0
            // skips the second call.
            DWORD length = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &length);
            tokenUser_.resize(length);
            if (length != 0 &&
                ::GetTokenInformation(token, TokenUser, tokenUser_.data(), length, &length))
                sid_ = reinterpret_cast<TOKEN_USER*>(tokenUser_.data())->User.Sid;
            ::CloseHandle(token);
        }
        // Reached without a session, without a token or when the token's user could not be read.
        // If this allocation fails as well, sid() stays null and grantConsoleUser gives up.
        if (sid_ == nullptr) {
            SID_IDENTIFIER_AUTHORITY local = SECURITY_LOCAL_SID_AUTHORITY;
            PSID sid = nullptr;
            if (::AllocateAndInitializeSid(&local, 1, SECURITY_LOCAL_LOGON_RID, 0, 0, 0, 0, 0, 0, 0,
                                           &sid)) {
                localLogon_.reset(sid);
                sid_ = sid;
            }
        }
    }

    PSID sid() const { return sid_; }

private:
    // Backs sid_ when the user was found, because the SID lies inside this buffer; otherwise
    // localLogon_ owns it. Callers of sid() borrow the pointer.
    std::vector<unsigned char> tokenUser_;
    std::unique_ptr<void, SidDeleter> localLogon_;
    PSID sid_ = nullptr;
};

} // namespace

namespace sharedmemory {

Mapping createMapping(const std::string& name, std::uint64_t size, bool restrictToAdministrators) {
    std::unique_ptr<AdministratorsOnly> security;
    if (restrictToAdministrators && administratorsOnlySupported())
        security = std::make_unique<AdministratorsOnly>();
    Mapping mapping;
    // What cannot name an object on every backend is refused: without a name the system would
    // make a private mapping that no other process reaches, and Linux names take no '/'.
    if (name.empty() || name.find('/') != std::string::npos) {
        ::SetLastError(ERROR_INVALID_NAME);
        return mapping;
    }
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file. The size is passed in
    // halves: 0x180000000 becomes 1 and 0x80000000. If the name exists already, the existing
    // section is returned and this size and descriptor have no effect.
    mapping.handle = win32_backend::handleOf(::CreateFileMappingA(
        INVALID_HANDLE_VALUE, security ? security->attributes() : nullptr, PAGE_READWRITE,
        static_cast<DWORD>(size >> 32), static_cast<DWORD>(size), name.c_str()));
    // Opening an existing section is also a success, told apart only by the last error, so that
    // has to be read before another system call changes it.
    mapping.openedExisting = mapping.handle != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
    if (mapping.handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Denied a name that is free (no right to create global objects) or one that another
        // owner holds and keeps from this caller; the second is said as such, so that the
        // caller does not take the name over in another namespace.
        const HANDLE existing = ::OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
        // Kept before CloseHandle can change it. Not found leaves the answer at access denied;
        // another failure, such as access denied on opening, means that the name is taken.
        const DWORD openError = ::GetLastError();
        if (existing != nullptr)
            ::CloseHandle(existing);
        ::SetLastError(existing != nullptr || openError != ERROR_FILE_NOT_FOUND
                           ? ERROR_ALREADY_EXISTS
                           : ERROR_ACCESS_DENIED);
    }
    return mapping;
}

// Reads the access list, merges one entry and writes the list back, so the handle needs the rights
// to read and change its security.
bool grantConsoleUser(Handle mapping, bool writable) {
    ConsoleTrustee trustee;
    if (trustee.sid() == nullptr)
        return false;
    // oldAcl points into descriptor, so descriptor is released only after the merge.
    PACL oldAcl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD result = ::GetSecurityInfo(mapping, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                     nullptr, &oldAcl, nullptr, &descriptor);
    if (result != ERROR_SUCCESS) {
        ::SetLastError(result);
        return false;
    }
    EXPLICIT_ACCESSA access{};
    access.grfAccessPermissions = writable ? 0xC0090000 : 0x80090000;
    // Adds to what the list already grants. A later call with writable false therefore does not
    // take write access away.
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    // With TRUSTEE_IS_SID this field carries a SID pointer instead of a name, hence the cast.
    access.Trustee.ptstrName = static_cast<LPSTR>(trustee.sid());
    PACL newAcl = nullptr;
    result = ::SetEntriesInAclA(1, &access, oldAcl, &newAcl);
    if (result == ERROR_SUCCESS)
        result = ::SetSecurityInfo(mapping, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, newAcl, nullptr);
    if (newAcl != nullptr)
        ::LocalFree(newAcl);
    ::LocalFree(descriptor);
    // These security functions return their error instead of setting the last error, so it is
    // passed on here, after the frees.
    if (result != ERROR_SUCCESS) {
        ::SetLastError(result);
        return false;
    }
    return true;
}

// Maps from the start of the section; a size of 0 maps all of it. The handle must allow writing as
// well as reading. Null means failure.
void* mapView(Handle mapping, std::uint64_t size) {
    return ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(size));
}

// Windows needs only the base address that mapView returned; the size is not used.
bool unmapView(void* view, std::uint64_t) {
    return ::UnmapViewOfFile(view) != 0;
}

} // namespace sharedmemory

} // namespace vx::os
