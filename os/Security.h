#pragma once
// Security identifiers, access tokens, impersonation of a user by a thread, and the discretionary
// access lists of securable objects, in Win32 terms.
//
// Identifiers handed out here are in the platform's binary layout (a PSID) and live in memory of
// the local allocator: release them with localFree (OwnedSid does). Tokens are handles of their
// own kind (os/Handle.h), closed with closeHandle (OwnedToken does).

#include "os/Handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::os {
namespace security {
struct TokenObject;
using Token = TokenObject*;
} // namespace security

// CloseHandle of a token: false (lastError 6) for one that is not open.
bool closeHandle(security::Token token);
} // namespace vx::os

namespace vx::os::security {

struct SidObject;
using Sid = SidObject*;
using ConstSid = const SidObject*;

// LocalAlloc (fixed memory) and LocalFree; localFree ignores null.
void* localAlloc(std::size_t size);
void localFree(void* memory);

// ConvertStringSidToSidA: the "S-R-A-S..." form or one of the platform's two-letter aliases
// ("BA", "SY", "WD", ...). Null with lastError() 1337 when the text is not an identifier.
Sid sidFromString(const std::string& text);
// ConvertSidToStringSidA: false (lastError() set) when the identifier is not valid.
bool sidToString(ConstSid sid, std::string& text);
bool isValidSid(ConstSid sid);
// The identifier's length in bytes; 0 for an invalid one.
std::uint32_t sidLength(ConstSid sid);
// CopySid: false with 122 when the destination is too small.
bool copySid(std::uint32_t destinationSize, Sid destination, ConstSid source);
bool equalSid(ConstSid first, ConstSid second);
// LookupAccountSidA on the local machine with 256-character name and domain buffers; false
// (lastError() 1332) when the machine cannot resolve the identifier.
bool lookupAccountSid(ConstSid sid, std::string& name, std::string& domain);

// The user identifier of a token (GetTokenInformation, TokenUser), copied into memory of the
// local allocator; null with lastError() set on failure (6 for a null token).
Sid tokenUserSid(Token token);
// DuplicateTokenEx with maximum allowed access, impersonation level and impersonation type.
bool duplicateImpersonationToken(Token token, Token& duplicate);
// DuplicateTokenEx (MAXIMUM_ALLOWED, SecurityImpersonation) into a primary token, which a
// process can be started under.
bool duplicatePrimaryToken(Token token, Token& duplicate);
// ImpersonateLoggedOnUser and RevertToSelf, for the calling thread only.
bool impersonateLoggedOnUser(Token token);
bool revertToSelf();
// OpenThreadToken of the calling thread (query, duplicate and impersonate access, opened as the
// process), so that the impersonation can be taken up again later: false with 1008 when the
// thread does not impersonate anyone.
bool openThreadToken(Token& token);
// OpenProcessToken of the running process (query access, and duplicate access for
// duplicateImpersonationToken).
bool openProcessToken(Token& token);

// SE_OBJECT_TYPE values of the securable objects the core edits.
enum ObjectType : std::uint32_t {
    FileObject = 1,
    RegistryKeyObject = 4,
    KernelObject = 6,
    WindowObject = 7,
};
// TRUSTEE_FORM values.
enum TrusteeForm : std::uint32_t {
    TrusteeIsSid = 0,
    TrusteeIsName = 1,
};
// ACCESS_MODE values.
enum AccessMode : std::uint32_t {
    GrantAccess = 1,
    SetAccess = 2,
    DenyAccess = 3,
    RevokeAccess = 4,
};
// Inheritance flags of an access entry.
constexpr std::uint32_t NoInheritance = 0;

// Merges one explicit entry into the object's discretionary access list (GetSecurityInfo,
// SetEntriesInAclA, SetSecurityInfo). The trustee is a Sid or a zero-terminated account name,
// as the form says (hence untyped). Returns 0 or the failing step's Win32 error.
std::uint32_t addAccessEntry(void* object, std::uint32_t objectType, const void* trustee,
                             std::uint32_t trusteeForm, std::uint32_t accessMask,
                             std::uint32_t accessMode, std::uint32_t inheritance);

// The object's discretionary access list in the security-descriptor text form (revision 1,
// discretionary list only), e.g. "D:(A;;GA;;;SY)". Returns 0 or the Win32 error.
std::uint32_t daclText(void* object, std::uint32_t objectType, std::string& text);

// The identifiers (text form) that the discretionary access list of the file or folder at the
// path lets write, delete, or change its access list or owner, the owner included (an owner may
// always rewrite the list); "S-1-1-0" (everyone) when there is no list. The Linux backend answers
// from the owner and mode: owner root is the system, group root the administrators, others
// everyone. Returns 0 or the Win32 error (2 when there is no such path).
std::uint32_t fileWriterSids(const std::wstring& path, std::vector<std::string>& sids);
// The identifiers that may rename, delete or replace the folder at the path or the entries it
// holds, or change its access list or owner, the owner included: those who can move another
// folder into the place of one below it. Adding new entries is not counted (every user may create
// folders in a drive's root). "S-1-1-0" when there is no list. The Linux backend answers from the
// owner and mode: a folder writable by its group or others lets them replace its entries unless
// its sticky bit is set. Returns 0 or the Win32 error (2 when there is no such path).
std::uint32_t folderReplacerSids(const std::wstring& path, std::vector<std::string>& sids);

struct SidTraits {
    using Value = Sid;
    static Value none() { return nullptr; }
    static bool isOpen(Value sid) { return sid != nullptr; }
    static void close(Value sid) { localFree(sid); }
};
using OwnedSid = ScopedOwner<SidTraits>;

struct TokenTraits {
    using Value = Token;
    static Value none() { return nullptr; }
    static bool isOpen(Value token) { return token != nullptr; }
    static void close(Value token) { closeHandle(token); }
};
using OwnedToken = ScopedOwner<TokenTraits>;

// CheckTokenMembership of the built-in Administrators group (S-1-5-32-544) for the calling
// thread's token. False (lastError() set) when the question cannot be answered.
//
// The Linux model's process user is an administrator unless a test hook says otherwise.
bool isAdministratorsMember(bool& member);

} // namespace vx::os::security
