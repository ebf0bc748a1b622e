#include "core/sys/win32/UserImpersonator.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/ConsoleSession.h"
#include "os/Handle.h"
#include "os/Security.h"

namespace vx::sys::win32 {

namespace {
constexpr std::uint32_t ImpersonationFailedMessage = 48;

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
    void* token = nullptr;
    if (!queryUserToken(sessionId, token))
        return;
    void* duplicate = nullptr;
    if (!os::security::duplicateImpersonationToken(token, duplicate)) {
        os::closeHandle(token);
        return;
    }
    void* previous = nullptr;
    if (!os::security::openThreadToken(previous))
        previous = nullptr;
    if (!os::security::impersonateLoggedOnUser(duplicate)) {
        if (previous != nullptr)
            os::closeHandle(previous);
        os::closeHandle(duplicate);
        os::closeHandle(token);
        throw MessageException(ImpersonationFailedMessage);
    }
    impersonating_ = true;
    previousToken_ = previous;
    os::closeHandle(duplicate);
    os::closeHandle(token);
}

LoggedOnUserImpersonator::~LoggedOnUserImpersonator() {
    if (!impersonating_)
        return;
    if (previousToken_ == nullptr) {
        os::security::revertToSelf();
        return;
    }
    // Should the earlier impersonation not come back, the thread acts as the process rather
    // than as the user of this one.
    if (!os::security::impersonateLoggedOnUser(previousToken_))
        os::security::revertToSelf();
    os::closeHandle(previousToken_);
}

std::unique_ptr<UserImpersonator> LoggedOnUserImpersonatorFactory::create() {
    return std::make_unique<LoggedOnUserImpersonator>();
}

std::unique_ptr<UserImpersonator> SessionUserImpersonatorFactory::create() {
    return std::make_unique<SessionUserImpersonator>(sessionId_);
}

bool SessionUserImpersonatorFactory::sessionToken(void*& token) const {
    return queryUserToken(sessionId_, token);
}

} // namespace vx::sys::win32
