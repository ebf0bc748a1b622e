#pragma once
// Scoped impersonation: while an impersonator lives, the thread that made it acts as another
// user. An impersonator must be destroyed on the thread that created it.

#include "os/Security.h"

#include <cstdint>
#include <memory>

namespace vx::sys::win32 {

class UserImpersonator {
public:
    UserImpersonator() = default;
    virtual ~UserImpersonator() = default;
    UserImpersonator(const UserImpersonator&) = delete;
    UserImpersonator& operator=(const UserImpersonator&) = delete;
};

// Impersonates the user logged on at the console. Without a console session, a logged-on user
// or a token that can be duplicated it does nothing and reports nothing; a failing impersonation
// call throws MessageException 48. When it ends, the thread acts again as it did before: as the
// user it impersonated then, or as the process.
class LoggedOnUserImpersonator : public UserImpersonator {
public:
    LoggedOnUserImpersonator();
    ~LoggedOnUserImpersonator() override;

protected:
    // Impersonates the user of a session, as above.
    explicit LoggedOnUserImpersonator(std::uint32_t sessionId);

private:
    // The tests' view of its state.
    friend struct LoggedOnUserImpersonatorTestAccess;

    void impersonateSessionUser(std::uint32_t sessionId);

    bool impersonating_ = false;
    // The thread's impersonation token from before, null when it had none.
    os::security::OwnedToken previousToken_;
};

class UserImpersonatorFactory {
public:
    UserImpersonatorFactory() = default;
    virtual ~UserImpersonatorFactory() = default;
    UserImpersonatorFactory(const UserImpersonatorFactory&) = delete;
    UserImpersonatorFactory& operator=(const UserImpersonatorFactory&) = delete;

    virtual std::unique_ptr<UserImpersonator> create() = 0;
};

class LoggedOnUserImpersonatorFactory : public UserImpersonatorFactory {
public:
    std::unique_ptr<UserImpersonator> create() override;
};

// Impersonates the user of one given session. The settings tree recognises this kind for its
// per-user fallback, which loads that user's profile through sessionToken.
class SessionUserImpersonatorFactory : public UserImpersonatorFactory {
public:
    explicit SessionUserImpersonatorFactory(std::uint32_t sessionId) : sessionId_(sessionId) {}

    std::unique_ptr<UserImpersonator> create() override;
    std::uint32_t getSessionId() const { return sessionId_; }
    // The primary token of the session's user (the caller closes it); false when there is none.
    bool sessionToken(os::security::Token& token) const;

private:
    std::uint32_t sessionId_;
};

} // namespace vx::sys::win32
