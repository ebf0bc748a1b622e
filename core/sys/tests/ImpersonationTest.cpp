/*
 * Exercises taking on the identity of a session's user and moving a thread to another desktop, on
 * a system whose console user, faults and window ownership the cases set through os::testing. Both
 * changes last as long as a scoped object: its constructor makes the change and its end puts back
 * what the thread had. The cases therefore look at the thread's token or desktop inside an inner
 * block and again after it.
 */
#include "core/sys/errors/Exceptions.h"
#include "core/sys/win32/ConnectToDesktop.h"
#include "core/sys/win32/SecurityIdentifiers.h"
#include "core/sys/win32/UserImpersonator.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "os/Sessions.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {

// Sits outside the unnamed namespace, where a friend declaration in a header can name it.
struct LoggedOnUserImpersonatorTestAccess {
    static bool isImpersonating(const LoggedOnUserImpersonator& object) {
        return object.impersonating_;
    }
};

namespace {

// The user of the calling thread's token, or the empty text when the thread has no token.
std::string threadTokenUser() {
    os::security::OwnedToken token;
    if (!os::security::openThreadToken(token.receive()))
        return {};
    // localFree below runs whether or not the SID was obtained, so the pointer needs a defined
    // value from the start.
    void* sid = nullptr;
    std::string text;
    if (getTokenUserSid(token.get(), sid))
        text = sidToString(sid);
    localFree(sid);
    return text;
}

class ImpersonationTest : public os::tests::SecurityModelTest {};

TEST_F(ImpersonationTest, ActsAsTheConsoleUserWhileItLives) {
    os::testing::setConsoleUser("S-1-5-21-4-4-4-1100", "frank");
    {
        LoggedOnUserImpersonatorFactory factory;
        const auto impersonator = factory.create();
        EXPECT_EQ(threadTokenUser(), "S-1-5-21-4-4-4-1100");
    }
    EXPECT_EQ(threadTokenUser(), "");
}

// An impersonation made while the thread impersonates someone already gives that one back.
TEST_F(ImpersonationTest, EndingAnInnerImpersonationRestoresTheOuterOne) {
    os::testing::setConsoleUser("S-1-5-21-4-4-4-1100", "frank");
    {
        const LoggedOnUserImpersonator outer;
        // The users must differ: with frank for both, the token could not show which of the two
        // impersonations was in force.
        os::testing::setConsoleUser("S-1-5-21-4-4-4-1300", "hilda");
        {
            const LoggedOnUserImpersonator inner;
            EXPECT_EQ(threadTokenUser(), "S-1-5-21-4-4-4-1300");
        }
        EXPECT_EQ(threadTokenUser(), "S-1-5-21-4-4-4-1100");
    }
    EXPECT_EQ(threadTokenUser(), "");
}

TEST_F(ImpersonationTest, WithoutAConsoleUserNothingChanges) {
    // false stands for no console session at all, true for a session without a user. Neither
    // counts as an error, so the constructor returns with the flag down and the thread without a
    // token.
    for (const bool attached : {false, true}) {
        if (attached)
            os::testing::setNoConsoleUser();
        else
            os::testing::setNoConsoleSession();
        const LoggedOnUserImpersonator impersonator;
        EXPECT_FALSE(LoggedOnUserImpersonatorTestAccess::isImpersonating(impersonator));
        EXPECT_EQ(threadTokenUser(), "");
    }
}

TEST_F(ImpersonationTest, FailingImpersonationThrowsMessage48) {
    os::testing::failImpersonation(true);
    try {
        const LoggedOnUserImpersonator impersonator;
        // FAIL returns from the test, so the token check after the handler runs just when the
        // exception came.
        FAIL() << "impersonation reported success";
    } catch (const MessageException& error) {
        EXPECT_EQ(error.getMessageId(), 48u);
    }
    EXPECT_EQ(threadTokenUser(), "");
}

TEST_F(ImpersonationTest, SessionFactoryImpersonatesItsSessionsUser) {
    os::testing::setConsoleUser("S-1-5-21-4-4-4-1200", "gina");
    SessionUserImpersonatorFactory factory(os::sessions::activeConsoleSessionId());
    {
        const auto impersonator = factory.create();
        EXPECT_EQ(threadTokenUser(), "S-1-5-21-4-4-4-1200");
    }
    // The factory outlives its impersonator and can still open the session's token afterwards.
    os::security::OwnedToken token;
    ASSERT_TRUE(factory.sessionToken(token.receive()));
}

TEST_F(ImpersonationTest, DesktopSwitchIsRefusedToAThreadWithWindows) {
    const Logger::Logged logger("DesktopTest");
    os::testing::setThreadOwnsWindows(true);
    {
        const ConnectToDefaultDesktop connection(&logger);
        // Windows refuses a desktop change to a thread that owns windows; the refusal shows in
        // isSwitched and not as an exception.
        EXPECT_FALSE(connection.isSwitched());
    }
    os::testing::setThreadOwnsWindows(false);
    const ConnectToDefaultDesktop connection(&logger);
    EXPECT_TRUE(connection.isSwitched());
    EXPECT_EQ(getUserObjectName(os::sessions::threadDesktop(os::currentThreadId())), "Default");
}

TEST_F(ImpersonationTest, DesktopConnectionSwitchesBackWhenItEnds) {
    void* winlogon = os::sessions::openDesktop("Winlogon", 0, false, 0x02000000);
    // Starting from Winlogon makes the way back visible, since a thread left on Default would give
    // a different name at the end.
    ASSERT_TRUE(os::sessions::setThreadDesktop(winlogon));
    void* current = os::sessions::threadDesktop(os::currentThreadId());
    {
        const ConnectToDesktop connection(
            os::sessions::openDesktop("Default", 0, false, 0x02000000), nullptr);
        EXPECT_TRUE(connection.isSwitched());
        EXPECT_EQ(getUserObjectName(os::sessions::threadDesktop(os::currentThreadId())), "Default");
    }
    EXPECT_EQ(os::sessions::threadDesktop(os::currentThreadId()), current);
    EXPECT_EQ(getUserObjectName(current), "Winlogon");
    os::sessions::closeDesktop(winlogon);
    EXPECT_EQ(getUserObjectName(nullptr), "");

    // A target that already is the thread's desktop switches nothing, then or at the end.
    void* same = os::sessions::openDesktop("Winlogon", 0, false, 0x02000000);
    {
        const ConnectToDesktop connection(same, nullptr);
        // same is a second handle to the desktop the thread is on, so finding current here shows
        // that the thread was not moved to the new handle.
        EXPECT_EQ(os::sessions::threadDesktop(os::currentThreadId()), current);
    }
    EXPECT_EQ(getUserObjectName(os::sessions::threadDesktop(os::currentThreadId())), "Winlogon");
}

} // namespace
} // namespace vx::sys::win32
