/*
 * Checks that EventDispatcherThread waits on the registered flags and runs the matching callback
 * on its own thread. An AutoEventHandler registers a callback with its flag when built and removes
 * it when destroyed, so the tests use scopes to control both moments. Results come back through
 * further flags with bounded waits, which turns a stuck dispatcher into a failed check. The later
 * tests cover the limits: too many handlers, no dispatcher, a callback that throws, and
 * destruction during a wait.
 */
#include "core/platform/EventDispatcherThread.h"
#include "core/sys/engines/AutoEventHandler.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <thread>

namespace vx::sys {
namespace {

TEST(EventDispatcherThread, CallsTheHandlerOfTheSignalledWaitableOnItsThread) {
    EventDispatcherThread dispatcher;
    AutoFlag signal(false);
    AutoFlag called(false);
    std::string thread;
    // Declared after the dispatcher and the flags, so it is destroyed first and is removed while
    // everything it points to still exists.
    AutoEventHandler handler(
        &dispatcher,
        [&] {
            // The name is stored before the flag is raised, so the test reads it only after the
            // write is done.
            thread = Thread::currentName();
            called.raise();
        },
        &signal);
    signal.raise();
    ASSERT_TRUE(called.wait(5000000));
    EXPECT_EQ(thread.rfind("EventDispatcherThread:", 0), 0u) << thread;
}

TEST(EventDispatcherThread, ARemovedHandlerIsNotCalledAgain) {
    EventDispatcherThread dispatcher;
    AutoFlag signal(false);
    std::atomic<int> calls{0};
    {
        AutoEventHandler handler(
            &dispatcher, [&] { ++calls; }, &signal);
    }
    // The removal has run on the dispatcher thread; a later signal reaches nobody.
    signal.raise();
    AutoFlag probe(false);
    AutoFlag probed(false);
    // The second handler shows that the dispatcher still serves signals after the earlier one was
    // raised. Without it, a count of zero could just mean that the thread had not got round to it.
    AutoEventHandler after(
        &dispatcher, [&] { probed.raise(); }, &probe);
    probe.raise();
    ASSERT_TRUE(probed.wait(5000000));
    EXPECT_EQ(calls, 0);
}

TEST(EventDispatcherThread, MoreHandlersThanOneWaitHoldsIsAnError) {
    EventDispatcherThread dispatcher;
    // Lists keep their elements in place as they grow, so the flag pointers held by the handlers
    // stay valid. The flags come first, to outlive the handlers.
    std::list<AutoFlag> flags;
    std::list<AutoEventHandler> handlers;
    for (int i = 0; i < EventDispatcherThread::MaximumHandlers; ++i)
        handlers.emplace_back(
            &dispatcher, [] {}, &flags.emplace_back(false));
    AutoFlag extra(false);
    EXPECT_THROW(
        {
            AutoEventHandler handler(
                &dispatcher, [] {}, &extra);
        },
        InternalError);
}

TEST(EventDispatcherThread, ANullDispatcherIsAnAssertionFailureAndRegistersNothing) {
    // Earlier tests may have logged lines; clearing them makes the count below exact. It is taken
    // after the handler's scope, so the destructor must not report a second time.
    test::clearLines();
    AutoFlag flag(false);
    {
        AutoEventHandler handler(
            nullptr, [] {}, &flag);
    }
    EXPECT_EQ(test::linesWith("ERROR", "dispatcher != nullptr").size(), 1u);
}

TEST(EventDispatcherThread, RemovingAHandlerAfterTheThreadEndedReturns) {
    EventDispatcherThread dispatcher;
    AutoFlag signal(false);
    // The removal runs on a thread of its own, so that a removal that waits for the ended
    // dispatcher shows as a time-out instead of hanging the test program.
    auto failing = std::make_unique<AutoEventHandler>(
        &dispatcher, [] { throw InternalError("callback fails", 0); }, &signal);
    signal.raise();
    // The exception from the callback ends the loop. The removal must start after that, or it
    // could still be carried out by the running thread and prove nothing.
    while (dispatcher.isRunning())
        std::this_thread::yield();
    EXPECT_TRUE(dispatcher.hasFailed());
    AutoFlag removed(false);
    std::thread remover([&] {
        failing.reset();
        removed.raise();
    });
    EXPECT_TRUE(removed.wait(5000000)) << "the removal waits for the ended thread";
    remover.join();
}

TEST(EventDispatcherThread, DestroyingItWhileItWaitsEndsItsLoop) {
    auto dispatcher = std::make_unique<EventDispatcherThread>();
    AutoFlag signal(false);
    AutoFlag called(false);
    {
        // Once a handler has run, the loop is known to be inside its wait.
        AutoEventHandler handler(
            dispatcher.get(), [&] { called.raise(); }, &signal);
        signal.raise();
        ASSERT_TRUE(called.wait(5000000));
    }
    // The handler is gone by now but the thread must still run, so that the destructor meets a
    // live loop.
    ASSERT_TRUE(dispatcher->isRunning());
    AutoFlag destroyed(false);
    // Destroyed on another thread, so that the bounded wait below can report a destructor that
    // does not return.
    std::thread destroyer([&] {
        dispatcher.reset();
        destroyed.raise();
    });
    EXPECT_TRUE(destroyed.wait(5000000)) << "the destructor did not end the waiting loop";
    destroyer.join();
}

} // namespace
} // namespace vx::sys
