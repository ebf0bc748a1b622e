#pragma once
// The model of users, the console session and impersonation that stands in for the Windows
// security services. State is process-wide; impersonation is per thread.

#include "os/Security.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::os::linux_backend {

using SidBytes = std::vector<std::uint8_t>;

// Binary identifier from the "S-..." text form (no aliases); nothing when the text is invalid.
std::optional<SidBytes> parseSidText(const std::string& text);
std::string formatSidText(const std::uint8_t* sid);
// Length of a valid binary identifier, 0 otherwise.
std::size_t validSidLength(const void* sid);

struct Account {
    std::string sid;
    std::string name;
    std::string domain;
};

struct SecurityModel {
    std::mutex lock;
    Account processUser;
    bool consoleAttached = true;
    std::optional<Account> consoleUser;
    bool impersonationFails = false;
    bool userIsAdministrator = true;
    std::vector<Account> extraAccounts;

    static SecurityModel& instance();
    void reset();
    // The account of an identifier text, when the machine knows it. Caller holds the lock.
    std::optional<Account> findAccount(const std::string& sid) const;
};

// The identifier text of the user the calling thread acts as: the impersonated user, else the
// process's user.
std::string threadUserSidText();

// A new primary token of the model whose user is that identifier text.
security::Token makeUserToken(const std::string& userSid);

} // namespace vx::os::linux_backend

namespace vx::os::linux_backend {

// Drops the access list the model keeps for an object handle. Every Linux backend that hands
// out handles of securable objects calls it when such a handle is closed, so that a later
// object at the same address starts with the default list.
void forgetObjectSecurity(void* object);

// Test hooks of the model (os/Testing.h forwards to them).
void denySecurityRead(void* object);
void resetAccessLists();
void setThreadOwnsWindows(bool owns);
void resetDesktops();
void setInputDesktop(const std::string& name);
void denyDesktop(const std::string& name);

} // namespace vx::os::linux_backend
