/*
 * Models Windows identifiers, accounts, tokens and impersonation on top of one process-wide
 * SecurityModel and one text per thread. Identifiers travel as text inside the model and its
 * tokens, and as binary blocks at the interface; parseSidText and formatSidText convert between
 * the two. A token is a handle to an object that holds its user's text. Impersonating copies that
 * text into the calling thread, where openThreadToken and threadUserSidText find it until
 * revertToSelf. Functions that read the shared model take its lock, which is not recursive.
 */
#include "os/Security.h"

#include "os/Error.h"
#include "os/common/HexDigit.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SecurityModel.h"
#include "os/linux/SidAliases.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace vx::os::linux_backend {

namespace {

constexpr std::uint32_t ErrorBadImpersonationLevel = 1346;
constexpr std::size_t MaxSubAuthorities = 15;

// Reads a decimal number, or a hexadecimal one after "0x", and refuses an empty text, a foreign
// character or a value above limit. The limit is tested after each digit, so with limits of at
// most 48 bits the product stays far inside 64 bits.
bool parseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    if (text.empty())
        return false;
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    value = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = hexDigitValue(c);
        // hexDigitValue also knows the letters, which the second test keeps out of decimal
        // numbers.
        if (digit < 0 || digit >= base)
            return false;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (value > limit)
            return false;
    }
    return true;
}

// Makes a domain name in the Windows manner from the host name: capitals, cut at the first dot, so
// "pc7.lan" becomes "PC7". The buffer starts zeroed and its last byte is withheld from
// gethostname, which keeps the text terminated.
std::string hostDomain() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "WORKSTATION";
    std::string domain(host);
    for (char& c : domain) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return domain.substr(0, domain.find('.'));
}

// The identifier is a fixed machine part followed by 1000 plus the user number, so user 1000 gets
// 2000 as its last part. A user without a password entry is named after the number, as in
// "user1000".
Account processAccount() {
    const uid_t uid = ::getuid();
    std::string name = "user" + std::to_string(uid);
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
        name = entry->pw_name;
    return {"S-1-5-21-1004336348-1177238915-682003330-" + std::to_string(1000 + uid), name,
            hostDomain()};
}

const Account wellKnownAccounts[] = {
    {"S-1-0-0", "NULL SID", ""},
    {"S-1-1-0", "Everyone", ""},
    {"S-1-2-0", "LOCAL", ""},
    {"S-1-2-1", "CONSOLE LOGON", ""},
    {"S-1-3-0", "CREATOR OWNER", ""},
    {"S-1-5-4", "INTERACTIVE", "NT AUTHORITY"},
    {"S-1-5-11", "Authenticated Users", "NT AUTHORITY"},
    {"S-1-5-18", "SYSTEM", "NT AUTHORITY"},
    {"S-1-5-19", "LOCAL SERVICE", "NT AUTHORITY"},
    {"S-1-5-20", "NETWORK SERVICE", "NT AUTHORITY"},
    {"S-1-5-32-544", "Administrators", "BUILTIN"},
    {"S-1-5-32-545", "Users", "BUILTIN"},
    {"S-1-5-32-546", "Guests", "BUILTIN"},
};

struct ModelToken : KernelObject {
    std::string userSid;
    bool impersonation = false;
};

// Sets the error for a handle that is no token, so callers need only return. The shared pointer
// keeps the token alive while the caller works with it.
std::shared_ptr<ModelToken> asToken(security::Token token) {
    auto model = lookupHandleAs<ModelToken>(tableHandle(token));
    if (model == nullptr)
        setLastError(ErrorInvalidHandle);
    return model;
}

security::Token makeToken(const std::string& userSid, bool impersonation) {
    auto token = std::make_shared<ModelToken>();
    token->userSid = userSid;
    token->impersonation = impersonation;
    return typedHandle<security::TokenObject>(registerHandle(std::move(token)));
}

// Empty means that the thread does not impersonate. It is a copy of the token's text, so closing
// the token does not end the impersonation.
thread_local std::string impersonatedSid;

} // namespace

// Builds the binary form: revision, number of sub-authorities, a six-byte authority with the high
// byte first, then four bytes for each sub-authority with the low byte first. "S-1-5-18" becomes
// 01 01 00 00 00 00 00 05 12 00 00 00.
std::optional<SidBytes> parseSidText(const std::string& text) {
    if (text.size() < 2 || text[0] != 'S' || text[1] != '-')
        return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 2;
    while (true) {
        const std::size_t dash = text.find('-', start);
        // Two dashes in a row or one at the end give an empty part, which parseNumber refuses.
        parts.push_back(text.substr(start, dash == std::string::npos ? dash : dash - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // Revision and authority must be there before 2 is subtracted, or the unsigned count would
    // wrap. "S-1-5", without sub-authorities, is accepted.
    if (parts.size() < 2 || parts.size() - 2 > MaxSubAuthorities)
        return std::nullopt;
    std::uint64_t revision = 0;
    std::uint64_t authority = 0;
    if (!parseNumber(parts[0], 255, revision) || revision != 1 ||
        !parseNumber(parts[1], 0xFFFFFFFFFFFFull, authority))
        return std::nullopt;
    SidBytes sid;
    sid.push_back(static_cast<std::uint8_t>(revision));
    sid.push_back(static_cast<std::uint8_t>(parts.size() - 2));
    for (int shift = 40; shift >= 0; shift -= 8)
        sid.push_back(static_cast<std::uint8_t>(authority >> shift));
    for (std::size_t i = 2; i < parts.size(); ++i) {
        std::uint64_t sub = 0;
        if (!parseNumber(parts[i], 0xFFFFFFFFull, sub))
            return std::nullopt;
        for (int shift = 0; shift < 32; shift += 8)
            sid.push_back(static_cast<std::uint8_t>(sub >> shift));
    }
    return sid;
}

// Judges by the first two bytes alone. The length comes from the identifier's own count, so the
// caller must own that many bytes: one sub-authority means 12, and fifteen mean 68.
std::size_t validSidLength(const void* sid) {
    if (sid == nullptr)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    if (bytes[0] != 1 || bytes[1] > MaxSubAuthorities)
        return 0;
    return 8 + 4 * static_cast<std::size_t>(bytes[1]);
}

// Does not check its input; callers pass the identifier through validSidLength first.
std::string formatSidText(const std::uint8_t* sid) {
    std::uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    std::string text = "S-" + std::to_string(sid[0]) + "-";
    // An authority that needs more than 32 bits is written as "0x" and twelve digits, a form that
    // parseSidText reads back.
    if (authority >> 32 != 0) {
        char hex[20];
        std::snprintf(hex, sizeof hex, "0x%012llX", static_cast<unsigned long long>(authority));
        text += hex;
    } else {
        text += std::to_string(authority);
    }
    for (std::size_t i = 0; i < sid[1]; ++i) {
        std::uint32_t sub = 0;
        std::memcpy(&sub, sid + 8 + 4 * i, 4);
        text.append("-").append(std::to_string(sub));
    }
    return text;
}

// Fills in the process user once, before the first caller gets the model. The lock is not taken
// here; callers take it before they touch the fields.
SecurityModel& SecurityModel::instance() {
    static SecurityModel model;
    static std::once_flag named;
    std::call_once(named, [] { model.processUser = processAccount(); });
    return model;
}

// The caller holds the lock. processUser stays, because instance fills it in only once, and
// threads that impersonate go on doing so.
void SecurityModel::reset() {
    consoleAttached = true;
    consoleUser.reset();
    impersonationFails = false;
    userIsAdministrator = true;
    extraAccounts.clear();
}

// The first match wins: process user, console user, extra accounts, then the fixed list. A copy is
// returned, so it may be used after the lock is released.
std::optional<Account> SecurityModel::findAccount(const std::string& sid) const {
    if (sid == processUser.sid)
        return processUser;
    if (consoleUser && consoleUser->sid == sid)
        return consoleUser;
    for (const Account& account : extraAccounts) {
        if (account.sid == sid)
            return account;
    }
    for (const Account& account : wellKnownAccounts) {
        if (account.sid == sid)
            return account;
    }
    return std::nullopt;
}

// May take the model's lock, so it must not be called by a thread that already holds it.
std::string threadUserSidText() {
    if (!impersonatedSid.empty())
        return impersonatedSid;
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    return model.processUser.sid;
}

security::Token makeUserToken(const std::string& userSid) {
    return makeToken(userSid, false);
}

} // namespace vx::os::linux_backend

namespace vx::os::security {

using namespace linux_backend;

void* localAlloc(std::size_t size) {
    // One byte is asked for when size is 0, so that a null result means failure and nothing else.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        setLastError(ErrorNotEnoughMemory);
    return memory;
}

void localFree(void* memory) {
    std::free(memory);
}

// Accepts an alias, matched with case, or the "S-..." form; an unknown alias fails in the parser.
// The result is a new block from localAlloc that the caller gives back with localFree.
Sid sidFromString(const std::string& text) {
    std::string numeric = text;
    for (const SidAlias& alias : sidAliases) {
        if (text == alias.alias)
            numeric = alias.sid;
    }
    const std::optional<SidBytes> bytes = parseSidText(numeric);
    if (!bytes) {
        setLastError(ErrorInvalidSid);
        return nullptr;
    }
    const auto sid = static_cast<Sid>(localAlloc(bytes->size()));
    if (sid != nullptr)
        std::memcpy(sid, bytes->data(), bytes->size());
    return sid;
}

bool sidToString(ConstSid sid, std::string& text) {
    if (validSidLength(sid) == 0) {
        setLastError(ErrorInvalidSid);
        return false;
    }
    text = formatSidText(reinterpret_cast<const std::uint8_t*>(sid));
    return true;
}

bool isValidSid(ConstSid sid) {
    return validSidLength(sid) != 0;
}

std::uint32_t sidLength(ConstSid sid) {
    return static_cast<std::uint32_t>(validSidLength(sid));
}

bool copySid(std::uint32_t destinationSize, Sid destination, ConstSid source) {
    const std::size_t length = validSidLength(source);
    if (length == 0) {
        setLastError(ErrorInvalidSid);
        return false;
    }
    // The length comes from the source, so a larger destination is accepted and its tail is left
    // as it was.
    if (destination == nullptr || destinationSize < length) {
        setLastError(ErrorInsufficientBuffer);
        return false;
    }
    std::memcpy(destination, source, length);
    return true;
}

bool equalSid(ConstSid first, ConstSid second) {
    const std::size_t length = validSidLength(first);
    // The lengths are compared first so that memcmp stays inside both identifiers. An invalid or
    // null first identifier has length 0, so two nulls are not equal.
    return length != 0 && length == validSidLength(second) &&
           std::memcmp(first, second, length) == 0;
}

bool lookupAccountSid(ConstSid sid, std::string& name, std::string& domain) {
    if (validSidLength(sid) == 0) {
        setLastError(ErrorInvalidSid);
        return false;
    }
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    const auto account =
        model.findAccount(formatSidText(reinterpret_cast<const std::uint8_t*>(sid)));
    if (!account) {
        setLastError(ErrorNoneMapped);
        return false;
    }
    name = account->name.substr(0, 255);
    domain = account->domain.substr(0, 255);
    return true;
}

Sid tokenUserSid(Token token) {
    const auto model = asToken(token);
    if (model == nullptr)
        return nullptr;
    return sidFromString(model->userSid);
}

// Makes a separate token for the same user behind a handle of its own, which the caller closes
// independently of the original.
bool duplicateImpersonationToken(Token token, Token& duplicate) {
    const auto model = asToken(token);
    if (model == nullptr)
        return false;
    duplicate = makeToken(model->userSid, true);
    return true;
}

bool duplicatePrimaryToken(Token token, Token& duplicate) {
    const auto model = asToken(token);
    if (model == nullptr)
        return false;
    duplicate = makeToken(model->userSid, false);
    return true;
}

bool impersonateLoggedOnUser(Token token) {
    const auto model = asToken(token);
    if (model == nullptr)
        return false;
    auto& security = SecurityModel::instance();
    {
        // The lock covers only the shared flag. The text set below belongs to the calling thread
        // and needs none.
        std::lock_guard guard(security.lock);
        if (security.impersonationFails) {
            setLastError(ErrorBadImpersonationLevel);
            return false;
        }
    }
    impersonatedSid = model->userSid;
    return true;
}

bool revertToSelf() {
    impersonatedSid.clear();
    return true;
}

bool openThreadToken(Token& token) {
    // A thread that acts as the process has no token of its own, and this error tells the caller
    // to turn to openProcessToken.
    if (impersonatedSid.empty()) {
        setLastError(ErrorNoToken);
        return false;
    }
    token = makeToken(impersonatedSid, true);
    return true;
}

bool openProcessToken(Token& token) {
    auto& model = SecurityModel::instance();
    std::lock_guard guard(model.lock);
    // Gives the process user even while the thread impersonates. makeUserToken does not take the
    // model's lock, so it may be called while the lock is held.
    token = makeUserToken(model.processUser.sid);
    return true;
}

bool isAdministratorsMember(bool& member) {
    auto& model = linux_backend::SecurityModel::instance();
    std::lock_guard guard(model.lock);
    // The answer is the model's flag, whoever the thread impersonates and whatever rights the real
    // user has.
    member = model.userIsAdministrator;
    return true;
}

} // namespace vx::os::security
