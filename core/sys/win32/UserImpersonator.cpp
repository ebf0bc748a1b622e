/*
 * Makes the current thread act as the user of a session and undoes this on destruction.
 * impersonateSessionUser obtains the user's token, duplicates it, keeps the token the thread had
 * before and only then switches. The destructor relies on impersonating_ to know whether there is
 * anything to undo. Of the factories, one looks up the console session at each create, the other
 * uses the session id it was given.
 */
#include "core/sys/win32/UserImpersonator.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/ConsoleSession.h"
#include "os/Handle.h"
#include "os/Security.h"

namespace vx::sys::win32 {

namespace {
constexpr std::uint32_t ImpersonationFailedMessage = 48;

// Gives the factory below access to the protected constructor that takes a session id.
class SessionUserImpersonator : public LoggedOnUserImpersonator {
public:
    explicit SessionUserImpersonator(std::uint32_t sessionId)
        : LoggedOnUserImpersonator(sessionId) {}
};
} // namespace

LoggedOnUserImpersonator::LoggedOnUserImpersonator() {
    impersonateSessionUser(getActiveConsoleSessionId());
}

LoggedOnUserImpersonator::LoggedOnUserImpersonator(std::uint32_t sessionId) {
    impersonateSessionUser(sessionId);
}

void LoggedOnUserImpersonator::impersonateSessionUser(std::uint32_t sessionId) {
    os::security::OwnedToken token;
    // Returning here leaves impersonating_ false, so the object exists without effect and its
    // destructor does nothing.
    if (!queryUserToken(sessionId, token.receive()))
        return;
    os::security::OwnedToken duplicate;
    if (!os::security::duplicateImpersonationToken(token.get(), duplicate.receive()))
        return;
    os::security::OwnedToken previous;
    // Must come before the switch, after which the thread's token would be the new user's. A
    // failure to open one counts as no earlier impersonation.
    if (!os::security::openThreadToken(previous.receive()))
        static_cast<void>(previous.release()); // nothing was opened
    if (!os::security::impersonateLoggedOnUser(duplicate.get()))
        throw MessageException(ImpersonationFailedMessage);
    // Set only after the switch succeeded, so that the destructor never reverts one that did not
    // happen.
    impersonating_ = true;
    previousToken_ = std::move(previous);
}

LoggedOnUserImpersonator::~LoggedOnUserImpersonator() {
    if (!impersonating_)
        return;
    if (!previousToken_) {
        os::security::revertToSelf();
        return;
    }
    // Should the earlier impersonation not come back, the thread acts as the process rather
    // than as the user of this one.
    if (!os::security::impersonateLoggedOnUser(previousToken_.get()))
        os::security::revertToSelf();
}

std::unique_ptr<UserImpersonator> LoggedOnUserImpersonatorFactory::create() {
    return std::make_unique<LoggedOnUserImpersonator>();
}

std::unique_ptr<UserImpersonator> SessionUserImpersonatorFactory::create() {
    return std::make_unique<SessionUserImpersonator>(sessionId_);
}

bool SessionUserImpersonatorFactory::sessionToken(os::security::Token& token) const {
    return queryUserToken(sessionId_, token);
}

} // namespace vx::sys::win32
