/*
 * Obtains security identifiers from text, from a token or from the console user, and turns them
 * back into text or names. The console user is found in steps: session id, then that session's
 * token, then the token's user. Raw identifiers handed out belong to the caller, who releases them
 * with localFree.
 */
#include "core/sys/win32/SecurityIdentifiers.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/win32/ConsoleSession.h"
#include "os/Handle.h"
#include "os/Security.h"

namespace vx::sys::win32 {

std::unique_ptr<WindowsSecurityIdentifier> createLocalUsersIdentifier() {
    void* sid = localUsersSid();
    if (sid == nullptr)
        return nullptr;
    try {
        return std::make_unique<WindowsSecurityIdentifier>(sid);
    } catch (...) {
        // No object took over the identifier, so it is released here.
        localFree(sid);
        static const Logger::Logged logger("SecurityIdentifiers");
        VX_LOG_AT(logger, Logger::Error)
            << "no identifier of the local users: " << describeCurrentException();
        return nullptr;
    }
}

void* sidFromString(const std::string& text) {
    return os::security::sidFromString(text);
}

void* localUsersSid() {
    return sidFromString("S-1-2-0");
}

std::string sidToString(const void* sid) {
    std::string text;
    if (sid == nullptr ||
        !os::security::sidToString(static_cast<os::security::ConstSid>(sid), text))
        return {};
    return text;
}

bool getTokenUserSid(os::security::Token token, void*& sid) {
    if (token == nullptr)
        return false;
    void* copy = os::security::tokenUserSid(token);
    if (copy == nullptr)
        return false;
    // Written only on success: after a failure the caller's variable keeps its old value, which is
    // why getActiveConsoleUserSid clears it first.
    sid = copy;
    return true;
}

bool getActiveConsoleUserSid(void*& sid) {
    sid = nullptr;
    const std::uint32_t session = getActiveConsoleSessionId();
    if (session == NoConsoleSession)
        return false;
    // Closes the token on return; the identifier handed out is a copy and outlives it.
    os::security::OwnedToken token;
    if (!queryUserToken(session, token.receive()))
        return false;
    return getTokenUserSid(token.get(), sid);
}

std::string lookupAccountName(const void* sid) {
    std::string name;
    std::string domain;
    if (sid == nullptr ||
        !os::security::lookupAccountSid(static_cast<os::security::ConstSid>(sid), name, domain))
        return {};
    // The lookup delivers the domain as well, which is dropped here.
    return name;
}

void localFree(void* memory) {
    os::security::localFree(memory);
}

} // namespace vx::sys::win32
