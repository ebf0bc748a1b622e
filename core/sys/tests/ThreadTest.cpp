/*
 * Checks a thread object's life: start, join, restart, failure in the body and destruction without
 * a start, then priorities, thread names, impersonation and the atomic add. Most of the life cycle
 * cases use a body that signals its entry and then blocks on a flag, so they can look at a running
 * thread without guessing at timing. Results the body leaves in plain members are read after a
 * successful join.
 */
#include "core/sys/threads/Thread.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/AutoFlag.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "os/Sessions.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace vx::sys {

struct ThreadTestAccess {
    static const std::string& getThreadName(const Thread& object) { return object.getThreadName(); }
};

namespace {

// A body that records its runs and its thread name, then waits until it is let go.
class GatedThread : public Thread {
public:
    // Logged is a virtual base, so the most derived class constructs it. Its name and context
    // become the thread name "Gated:Ctx".
    GatedThread() : Logged("Gated", "Ctx") {}

    std::atomic<int> runs{0};
    // Runs of every GatedThread, those already destroyed included.
    static inline std::atomic<int> bodiesRun{0};
    // A plain string written by the body, so it may be read only once join has returned true.
    std::string nameSeen;
    AutoFlag entered{false};
    AutoFlag letGo{false};
    bool throwInBody = false;

protected:
    void run() override {
        nameSeen = currentName();
        ++runs;
        ++bodiesRun;
        // Raised after the records above, so whoever has waited for it finds them made.
        entered.raise();
        letGo.wait(WaitForever);
        if (throwInBody)
            throw std::runtime_error("body failed");
    }
};

TEST(Thread, StartRunsTheBodyOnceUnderTheThreadsNameAndJoinWaitsForIt) {
    GatedThread thread;
    EXPECT_EQ(ThreadTestAccess::getThreadName(thread), "Gated:Ctx");
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.entered.wait(WaitForever));
    EXPECT_TRUE(thread.isRunning());
    // Starting a running thread succeeds without a second run; the count of 1 below confirms it.
    EXPECT_TRUE(thread.start()); // no second platform thread
    // The body is still held at letGo, so both a poll and a bounded wait must report that it has
    // not ended.
    EXPECT_FALSE(thread.join(0));
    EXPECT_FALSE(thread.join(1000));
    thread.letGo.raise();
    EXPECT_TRUE(thread.join(WaitForever));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.runs.load(), 1);
    EXPECT_EQ(thread.nameSeen, "Gated:Ctx");
    EXPECT_FALSE(thread.hasFailed());
    // The body's name was set for its own thread and must not show on the caller's.
    EXPECT_EQ(Thread::currentName(), "");
}

TEST(Thread, AJoinedThreadStartsAgainOnANewPlatformThread) {
    GatedThread thread;
    thread.letGo.raise();
    thread.start(); // may find the body ended already
    ASSERT_TRUE(thread.join(WaitForever));
    // Each run waits on letGo once, so the second run gets a raise of its own.
    thread.letGo.raise();
    thread.start();
    ASSERT_TRUE(thread.join(WaitForever));
    EXPECT_EQ(thread.runs.load(), 2);
}

TEST(Thread, JoinOfANeverStartedThreadReturnsAtOnceAndDestroyingItRunsNothing) {
    // The counter is static because the object is gone when it is read again; comparing with an
    // earlier reading leaves out runs from other cases.
    const int runBefore = GatedThread::bodiesRun.load();
    auto thread = std::make_unique<GatedThread>();
    thread->letGo.raise(); // a body that did run would not block
    EXPECT_TRUE(thread->join(WaitForever));
    EXPECT_FALSE(thread->isRunning());
    thread.reset(); // ends the suspended platform thread without running the body
    // Time for a body that was let run by the destruction to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(GatedThread::bodiesRun.load(), runBefore);
}

TEST(Thread, AnExceptionLeavingTheBodyEndsOnlyThatThreadAndLeavesItFailed) {
    GatedThread thread;
    // Set before start, while no body can be reading this plain bool.
    thread.throwInBody = true;
    thread.letGo.raise();
    thread.start();
    ASSERT_TRUE(thread.join(WaitForever));
    EXPECT_TRUE(thread.hasFailed());
    EXPECT_NE(thread.getFailure().find("body failed"), std::string::npos) << thread.getFailure();

    // A new run clears the failure.
    thread.throwInBody = false;
    thread.letGo.raise();
    thread.start();
    ASSERT_TRUE(thread.join(WaitForever));
    EXPECT_FALSE(thread.hasFailed());
}

TEST(Thread, NamedConstructorRenamesTheIdentityAfterTakingTheThreadName) {
    class Named : public Thread {
    public:
        // Logged() is built with no name, Thread takes the thread name from it and only then
        // renames the identity. The thread name therefore stays ":" plus the context while
        // getName() gives "Renamed".
        Named() : Logged(), Thread("Renamed") {}

    protected:
        void run() override {}
    } named;
    EXPECT_EQ(named.getName(), "Renamed");
    EXPECT_EQ(ThreadTestAccess::getThreadName(named), ":" + named.getContext());
}

TEST(Thread, PriorityLevelsMapToThePlatformsPriorities) {
    // Tried on a short-lived thread, so a successful raise does not change the priority of the
    // test's own thread.
    bool mayRaise = false;
    std::thread([&] { mayRaise = os::setCurrentThreadPriority(15); }).join();
    if (!mayRaise)
        GTEST_SKIP() << "the process may not raise thread priorities";
    std::thread([] {
        const int expected[] = {-15, -2, -1, 0, 1, 2, 15};
        for (std::int32_t level = 0; level <= 6; ++level) {
            Thread::setCurrentPriority(level);
            EXPECT_EQ(os::currentThreadPriority(), expected[level]) << level;
        }
        // Level 4 sets priority 1. Starting from there, a 1 after each out-of-range level shows
        // that the level was ignored, whereas a reset to the default would show 0.
        Thread::setCurrentPriority(4);
        for (const std::int32_t level : {7, -1, 100}) {
            Thread::setCurrentPriority(level);
            EXPECT_EQ(os::currentThreadPriority(), 1) << level;
        }
        Thread::setCurrentPriority(3);
    }).join();
}

TEST(Thread, CurrentNameIsACopyKeptPerThread) {
    std::thread([] {
        EXPECT_EQ(Thread::currentName(), "");
        std::string name = "worker:1";
        Thread::setCurrentName(name.c_str());
        // Changing the caller's buffer must not reach the stored name, which setCurrentName has to
        // copy.
        name[0] = 'W';
        EXPECT_EQ(Thread::currentName(), "worker:1");
        Thread::setCurrentName(nullptr);
        EXPECT_EQ(Thread::currentName(), "");
    }).join();
}

// Records the user its body runs as: the impersonated one, or "" under the process's token.
class UserRecordingThread : public Thread {
public:
    UserRecordingThread() : Logged("UserRecording") {}
    // Tells a body that never ran from one that ran without impersonating, which leaves "".
    std::string user = "not run";

protected:
    void run() override {
        user.clear();
        os::security::OwnedToken token;
        // A thread that impersonates nobody has no token of its own to open, so the user stays
        // empty.
        if (!os::security::openThreadToken(token.receive()))
            return;
        const os::security::OwnedSid sid(os::security::tokenUserSid(token.get()));
        os::security::sidToString(sid.get(), user);
    }
};

using ThreadImpersonation = os::tests::SecurityModelTest;

TEST_F(ThreadImpersonation, AThreadMadeWhileImpersonatingRunsAsThatUserFromItsStart) {
    const std::string consoleUser = "S-1-5-21-7-8-9-1001";
    ASSERT_TRUE(os::testing::setConsoleUser(consoleUser, "alice"));

    UserRecordingThread plain;
    os::security::OwnedToken userToken;
    ASSERT_TRUE(
        os::sessions::queryUserToken(os::sessions::activeConsoleSessionId(), userToken.receive()));
    ASSERT_TRUE(os::security::impersonateLoggedOnUser(userToken.get()));
    // The user is taken when the object is made, not when it starts: the impersonation has been
    // reverted and the token released before either start().
    UserRecordingThread impersonating;
    os::security::revertToSelf();
    userToken.reset();

    plain.start();
    impersonating.start();
    ASSERT_TRUE(plain.join(WaitForever));
    ASSERT_TRUE(impersonating.join(WaitForever));
    EXPECT_EQ(plain.user, "");
    EXPECT_EQ(impersonating.user, consoleUser);
}

TEST(Thread, AtomicAddReturnsTheValueBeforeTheAdd) {
    std::int32_t counter = 5;
    EXPECT_EQ(atomicAdd(&counter, 3), 5);
    EXPECT_EQ(counter, 8);
    std::thread other([&] {
        for (int i = 0; i < 10000; ++i)
            atomicAdd(&counter, 1);
    });
    // The two loops add and take away 10000 each, so one lost update would leave the counter off
    // 8.
    for (int i = 0; i < 10000; ++i)
        atomicAdd(&counter, -1);
    other.join();
    memoryBarrier();
    EXPECT_EQ(counter, 8);
}

} // namespace
} // namespace vx::sys
