/*
 * Checks in which order a reactor serves its ready handlers, and what moves a handler back or
 * takes it out. Each test registers handlers by pointer, raises their flags and then calls
 * waitAndDispatch, where true means that a callback ran and false that none did. One call serves
 * one handler, so the tests count calls and compare the recorded order.
 */
#include "core/platform/Reactor.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/AutoFlag.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace vx::sys {
namespace {

TEST(Reactor, WithoutHandlersAnswersFalseAtOnce) {
    Reactor reactor;
    EXPECT_FALSE(reactor.waitAndDispatch(-1));
}

TEST(Reactor, TheEarlierRegisteredOfTwoSignalledHandlersRunsFirst) {
    Reactor reactor;
    AutoFlag first(false);
    AutoFlag second(false);
    std::vector<int> calls;
    EventHandler one{[&] { calls.push_back(1); }, &first};
    EventHandler two{[&] { calls.push_back(2); }, &second};
    // Handler two goes in before one, while the flags are raised the other way round, so {2, 1}
    // can only come from the order of registration.
    reactor.addHandler(&two);
    reactor.addHandler(&one);
    first.raise();
    second.raise();
    EXPECT_TRUE(reactor.waitAndDispatch(0));
    EXPECT_TRUE(reactor.waitAndDispatch(0));
    // Each dispatch used up its AutoFlag, so a third poll finds nothing raised.
    EXPECT_FALSE(reactor.waitAndDispatch(0));
    EXPECT_EQ(calls, (std::vector<int>{2, 1}));
    reactor.removeHandler(&one);
    reactor.removeHandler(&two);
    // Removing a handler that is already out must change nothing.
    reactor.removeHandler(&two);
    EXPECT_EQ(reactor.size(), 0u);
}

TEST(Reactor, AHandlerThatYieldsGoesBehindTheOthers) {
    Reactor reactor;
    // Stays raised after a wait, unlike an AutoFlag: a single raise() makes this handler ready for
    // every dispatch below.
    Flag busy(false, true);
    AutoFlag other(false);
    std::vector<int> calls;
    EventHandler flooding;
    flooding.waitable = &busy;
    flooding.callback = [&] {
        calls.push_back(1);
        // Without this request the first handler would win all three dispatches, giving {1, 1, 1}.
        // The reactor clears it once it is honoured, so the callback must set it on each run.
        flooding.yields = true;
    };
    EventHandler later{[&] { calls.push_back(2); }, &other};
    reactor.addHandler(&flooding);
    reactor.addHandler(&later);
    busy.raise();
    other.raise();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(reactor.waitAndDispatch(0));
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1}));
    EXPECT_FALSE(flooding.yields);
    reactor.removeHandler(&flooding);
    reactor.removeHandler(&later);
}

TEST(Reactor, AFinishedHandlerIsWaitedForNoMore) {
    Reactor reactor;
    Flag dead(true, true);
    AutoFlag other(false);
    std::vector<int> calls;
    EventHandler failed;
    failed.waitable = &dead;
    failed.callback = [&] {
        calls.push_back(1);
        failed.finished = true;
    };
    EventHandler later{[&] { calls.push_back(2); }, &other};
    reactor.addHandler(&failed);
    reactor.addHandler(&later);
    EXPECT_TRUE(reactor.waitAndDispatch(0));
    EXPECT_FALSE(reactor.waitAndDispatch(0)) << "the raised flag of the finished one is not seen";
    other.raise();
    EXPECT_TRUE(reactor.waitAndDispatch(0));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    // The finished handler has already left the count, before its removal below.
    EXPECT_EQ(reactor.size(), 1u);
    reactor.removeHandler(&failed);
    reactor.removeHandler(&later);
    EXPECT_EQ(reactor.size(), 0u);
}

TEST(Reactor, ACallbackMayRemoveItsOwnHandler) {
    Reactor reactor;
    AutoFlag flag(true);
    EventHandler handler;
    handler.waitable = &flag;
    handler.callback = [&] { reactor.removeHandler(&handler); };
    reactor.addHandler(&handler);
    EXPECT_TRUE(reactor.waitAndDispatch(0));
    EXPECT_EQ(reactor.size(), 0u);
}

TEST(Reactor, A65thHandlerIsReportedAndMakesTheWaitFail) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    Reactor reactor;
    // Lists keep their elements in place while growing; a vector would move them and leave the
    // reactor with dangling pointers.
    std::list<AutoFlag> flags;
    std::list<EventHandler> handlers;
    for (int i = 0; i < 65; ++i)
        reactor.addHandler(&handlers.emplace_back(EventHandler{[] {}, &flags.emplace_back(false)}));
    EXPECT_THROW(reactor.waitAndDispatch(0), SystemErrorCodeException);
    EXPECT_EQ(asserts.count(), 1u);
    for (EventHandler& handler : handlers)
        reactor.removeHandler(&handler);
}

} // namespace
} // namespace vx::sys
