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
    AutoEventHandler handler(
        &dispatcher,
        [&] {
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
    AutoEventHandler after(
        &dispatcher, [&] { probed.raise(); }, &probe);
    probe.raise();
    ASSERT_TRUE(probed.wait(5000000));
    EXPECT_EQ(calls, 0);
}

TEST(EventDispatcherThread, MoreHandlersThanOneWaitHoldsIsAnError) {
    EventDispatcherThread dispatcher;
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
    {
        AutoEventHandler failing(
            &dispatcher, [] { throw InternalError("callback fails", 0); }, &signal);
        signal.raise();
        while (dispatcher.isRunning())
            std::this_thread::yield();
        EXPECT_TRUE(dispatcher.hasFailed());
    }
    SUCCEED() << "the removal did not wait for the ended thread";
}

TEST(EventDispatcherThread, DestroyingItWhileItWaitsEndsItsLoop) {
    auto dispatcher = std::make_unique<EventDispatcherThread>();
    dispatcher.reset();
    SUCCEED();
}

} // namespace
} // namespace vx::sys
