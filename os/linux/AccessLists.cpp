/*
 * Models the access lists of objects in memory and prints them as descriptor text. An edit
 * resolves its trustee to identifier text, merges one entry into a copy of the object's list and
 * stores the copy if the merge succeeded; a read prints the list entry by entry. Both work on one
 * shared model under its lock, and an object gets a default list the first time either reaches its
 * list. The security model's lock is taken inside that lock, so a caller must not already hold it.
 */
#include "os/Security.h"

#include "os/Error.h"
#include "os/linux/HandleTable.h"
#include "os/linux/SecurityModel.h"
#include "os/linux/SidAliases.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vx::os::linux_backend {

namespace {

// Trustees are compared as identifier text, so two entries share a trustee only if their strings
// are equal.
struct AccessEntry {
    bool allow = true;
    std::uint32_t flags = 0;
    std::uint32_t mask = 0;
    std::string sid;
};

// The object whose list an operation edits: the named object behind the handle (a file), else
// the handle itself.
struct SecuredObject {
    void* handle = nullptr;
    std::string name;

    explicit SecuredObject(void* object) : handle(object) {
        // Asking the handle table must not change what the caller reads from lastError().
        const std::uint32_t error = lastError();
        if (const auto found = lookupHandle(static_cast<Handle>(object)))
            name = found->securityName();
        setLastError(error);
    }
    // Unnamed objects sort before named ones and by handle among themselves. Two named objects
    // compare by name alone, so two handles on the same file are one key and share one list.
    bool operator<(const SecuredObject& other) const {
        return name.empty() != other.name.empty() ? name.empty()
               : name.empty()                     ? handle < other.handle
                                                  : name < other.name;
    }
};

struct AccessListModel {
    std::mutex lock;
    std::map<SecuredObject, std::vector<AccessEntry>> lists;
    // Keyed by the bare handle, unlike the lists: a denial holds for one handle, not for others on
    // the same name.
    std::set<void*> unreadable;

    static AccessListModel& instance() {
        static AccessListModel model;
        return model;
    }

    // The list of an object the model has not seen yet: what a creator's default list gives.
    std::vector<AccessEntry>& listOf(const SecuredObject& object) {
        auto found = lists.find(object);
        if (found == lists.end()) {
            std::string owner;
            {
                // The inner block releases the security lock once the owner is copied. The order
                // is model lock, then security lock; trusteeSid() gives the latter back before its
                // caller takes the model lock, so the two never wait on each other.
                auto& security = SecurityModel::instance();
                std::lock_guard guard(security.lock);
                owner = security.processUser.sid;
            }
            found = lists
                        .emplace(object,
                                 std::vector<AccessEntry>{{true, 0, 0x10000000, owner},
                                                          {true, 0, 0x10000000, "S-1-5-18"},
                                                          {true, 0, 0x10000000, "S-1-5-32-544"}})
                        .first;
        }
        // Map nodes stay put when others are inserted, so the reference holds until the entry is
        // erased, which the model's lock prevents meanwhile.
        return found->second;
    }
};

struct Right {
    const char* text;
    std::uint32_t mask;
};
// These match a whole mask only; a mask with one bit more or less is spelled with the single
// rights.
constexpr Right compoundRights[] = {
    {"FA", 0x1F01FF}, {"FR", 0x120089}, {"FW", 0x120116}, {"FX", 0x1200A0},
    {"KA", 0xF003F},  {"KR", 0x20019},  {"KW", 0x20006},
};
constexpr Right singleRights[] = {
    {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000}, {"RC", 0x20000},
    {"SD", 0x10000},    {"WD", 0x40000},    {"WO", 0x80000},    {"RP", 0x10},       {"WP", 0x20},
    {"CC", 0x1},        {"DC", 0x2},        {"LC", 0x4},        {"SW", 0x8},        {"LO", 0x80},
    {"DT", 0x40},       {"CR", 0x100},
};
struct Flag {
    const char* text;
    std::uint32_t bit;
};
constexpr Flag inheritanceFlags[] = {
    {"OI", 0x1}, {"CI", 0x2}, {"NP", 0x4}, {"IO", 0x8}, {"ID", 0x10}};

// A compound name wins, then single names in table order, then hex. 0x120089 gives FR, 0x30000
// gives RCSD, and 0x110000 gives 0x110000 because SD covers only part of it.
std::string rightsText(std::uint32_t mask) {
    for (const Right& right : compoundRights) {
        if (right.mask == mask)
            return right.text;
    }
    std::string text;
    std::uint32_t covered = 0;
    for (const Right& right : singleRights) {
        if ((mask & right.mask) != 0) {
            text += right.text;
            covered |= right.mask;
        }
    }
    // Without the zero test an empty mask would count as fully covered and print nothing instead
    // of 0x0.
    if (covered == mask && mask != 0)
        return text;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", mask);
    return hex;
}

std::string trusteeText(const std::string& sid) {
    for (const SidAlias& alias : sidAliases) {
        if (sid == alias.sid)
            return alias.alias;
    }
    return sid;
}

// Flags 0x3 with mask 0x10000000 on an allowing entry give (A;OICI;GA;;; followed by the trustee.
// The two object type fields stay empty.
std::string entryText(const AccessEntry& entry) {
    std::string flags;
    for (const Flag& flag : inheritanceFlags) {
        if ((entry.flags & flag.bit) != 0)
            flags += flag.text;
    }
    return std::string("(") + (entry.allow ? "A" : "D") + ";" + flags + ";" +
           rightsText(entry.mask) + ";;;" + trusteeText(entry.sid) + ")";
}

// The identifier text a trustee names; empty with *error set when it names nobody.
std::string trusteeSid(const void* trustee, std::uint32_t form, std::uint32_t* error) {
    if (form == security::TrusteeIsSid) {
        if (validSidLength(trustee) == 0) {
            *error = ErrorInvalidSid;
            return {};
        }
        return formatSidText(static_cast<const std::uint8_t*>(trustee));
    }
    if (form == security::TrusteeIsName) {
        const std::string name(static_cast<const char*>(trustee));
        auto& security = SecurityModel::instance();
        std::lock_guard guard(security.lock);
        // The well-known accounts are tried first, so their names win over an equally named
        // process or console user.
        for (const char* candidate :
             {"S-1-1-0", "S-1-2-0", "S-1-5-18", "S-1-5-32-544", "S-1-5-32-545"}) {
            const auto account = security.findAccount(candidate);
            if (account && account->name == name)
                return account->sid;
        }
        if (name == security.processUser.name)
            return security.processUser.sid;
        if (security.consoleUser && security.consoleUser->name == name)
            return security.consoleUser->sid;
        *error = ErrorNoneMapped;
        return {};
    }
    *error = ErrorInvalidParameter;
    return {};
}

// SetEntriesInAcl's merge of one explicit entry into a list kept in canonical order (denying
// entries before allowing ones).
std::uint32_t mergeEntry(std::vector<AccessEntry>& list, const AccessEntry& entry,
                         std::uint32_t mode) {
    const auto sameTrustee = [&](const AccessEntry& other) { return other.sid == entry.sid; };
    switch (mode) {
    case security::RevokeAccess:
        // Revoking removes allowing and denying entries alike, and succeeds even if the trustee
        // had none.
        std::erase_if(list, sameTrustee);
        return ErrorSuccess;
    case security::SetAccess:
        // Setting drops what the trustee was allowed, whatever the flags, then adds the new entry
        // as a grant would. Its denying entries stay.
        std::erase_if(list,
                      [&](const AccessEntry& other) { return other.allow && sameTrustee(other); });
        [[fallthrough]];
    case security::GrantAccess:
    case security::DenyAccess: {
        const bool allow = mode != security::DenyAccess;
        for (AccessEntry& other : list) {
            // Only entries with the same flags may be joined, as the flags apply to the whole
            // mask. Granting 0x1 where 0x2 is already allowed leaves one entry with 0x3.
            if (other.allow == allow && sameTrustee(other) && other.flags == entry.flags) {
                other.mask |= entry.mask;
                return ErrorSuccess;
            }
        }
        AccessEntry added = entry;
        added.allow = allow;
        const auto firstAllow =
            std::find_if(list.begin(), list.end(), [](const AccessEntry& e) { return e.allow; });
        // A denying entry goes in front of the first allowing one, or at the end if there is none,
        // which keeps the canonical order.
        list.insert(allow ? list.end() : firstAllow, added);
        return ErrorSuccess;
    }
    default:
        return ErrorInvalidParameter;
    }
}

} // namespace

// Call this while the handle table still knows the handle: afterwards the key would be the bare
// handle and the list kept under the name would remain. Erasing by name drops the list for other
// handles on that name too.
void forgetObjectSecurity(void* object) {
    const SecuredObject secured(object);
    auto& model = AccessListModel::instance();
    std::lock_guard guard(model.lock);
    model.lists.erase(secured);
    model.unreadable.erase(object);
}

// Blocks edits as well as reads of the list, until forgetObjectSecurity() or resetAccessLists()
// lifts it.
void denySecurityRead(void* object) {
    auto& model = AccessListModel::instance();
    std::lock_guard guard(model.lock);
    model.unreadable.insert(object);
}

void resetAccessLists() {
    auto& model = AccessListModel::instance();
    std::lock_guard guard(model.lock);
    model.lists.clear();
    model.unreadable.clear();
}

} // namespace vx::os::linux_backend

namespace vx::os::security {

using namespace linux_backend;

std::uint32_t addAccessEntry(void* object, std::uint32_t, const void* trustee,
                             std::uint32_t trusteeForm, std::uint32_t accessMask,
                             std::uint32_t accessMode, std::uint32_t inheritance) {
    if (object == nullptr)
        return ErrorInvalidHandle;
    if (trustee == nullptr)
        return ErrorInvalidParameter;
    std::uint32_t error = ErrorSuccess;
    // An empty result means that error has been set, so the early return never reports success.
    const std::string sid = trusteeSid(trustee, trusteeForm, &error);
    if (sid.empty())
        return error;
    const SecuredObject secured(object);
    auto& model = AccessListModel::instance();
    std::lock_guard guard(model.lock);
    if (model.unreadable.count(object) != 0)
        return ErrorAccessDenied;
    // Merging into a copy keeps the stored list unchanged when the mode is rejected.
    std::vector<AccessEntry> merged = model.listOf(secured);
    error = mergeEntry(merged, {true, inheritance, accessMask, sid}, accessMode);
    if (error == ErrorSuccess)
        model.lists[secured] = std::move(merged);
    return error;
}

// The text is replaced on success and left as it was on failure.
std::uint32_t daclText(void* object, std::uint32_t, std::string& text) {
    if (object == nullptr)
        return ErrorInvalidHandle;
    const SecuredObject secured(object);
    auto& model = AccessListModel::instance();
    std::lock_guard guard(model.lock);
    if (model.unreadable.count(object) != 0)
        return ErrorAccessDenied;
    text = "D:";
    for (const AccessEntry& entry : model.listOf(secured))
        text += entryText(entry);
    return ErrorSuccess;
}

} // namespace vx::os::security
