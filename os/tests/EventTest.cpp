/*
 * Exercises events, waits, event switches and threads through their handles. Many tests run once
 * with an unnamed and once with a named event, since both kinds must behave alike. A wait of 0
 * milliseconds serves to read a state, and on an automatic event it also takes the set it finds.
 * Waits that another thread or process must end by setting an event give up after 20 seconds, so a
 * lost wake-up fails instead of hanging. Priorities are changed on short-lived threads, which
 * keeps the test runner's own untouched.
 */
#include "os/Event.h"
#include "os/Error.h"
#include "os/Process.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/Wait.h"
#include "os/tests/RegistryFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vx::os {
namespace {

using tests::uniqueName;

struct EventKind {
    const char* label;
    bool named;
};
// Index 0 is the unnamed kind and index 1 the named one; tests below pick by index, so the order
// matters.
const EventKind eventKinds[] = {{"local", false}, {"named", true}};

// An empty name makes an unnamed event. Tests that make several named events at once rely on
// uniqueName giving another name on each call.
Handle makeEvent(const EventKind& kind, bool manualReset, bool initiallySet) {
    return createEvent(manualReset, initiallySet, kind.named ? uniqueName(kind.label) : "");
}

TEST(Event, AutomaticEventReleasesOneWaitAndManualEventStaysSet) {
    for (const EventKind& kind : eventKinds) {
        SCOPED_TRACE(kind.label);
        Handle automatic = makeEvent(kind, false, true);
        Handle manual = makeEvent(kind, true, false);
        ASSERT_NE(automatic, nullptr);
        ASSERT_NE(manual, nullptr);

        EXPECT_EQ(waitForSingleObject(automatic, 0), WaitObject0);
        EXPECT_EQ(waitForSingleObject(automatic, 0), WaitTimeout);
        ASSERT_TRUE(setEvent(automatic));
        ASSERT_TRUE(setEvent(automatic)); // a set event is set once
        EXPECT_EQ(waitForSingleObject(automatic, 0), WaitObject0);
        EXPECT_EQ(waitForSingleObject(automatic, 1), WaitTimeout);

        EXPECT_EQ(waitForSingleObject(manual, 0), WaitTimeout);
        ASSERT_TRUE(setEvent(manual));
        EXPECT_EQ(waitForSingleObject(manual, 0), WaitObject0);
        EXPECT_EQ(waitForSingleObject(manual, 0), WaitObject0);
        ASSERT_TRUE(resetEvent(manual));
        EXPECT_EQ(waitForSingleObject(manual, 0), WaitTimeout);

        EXPECT_TRUE(closeHandle(automatic));
        EXPECT_TRUE(closeHandle(manual));
    }
}

TEST(Event, NamedEventIsOneObjectForEveryHandleOfItsName) {
    const std::string name = uniqueName("shared");
    Handle first = createEvent(false, false, name);
    ASSERT_NE(first, nullptr);
    // Success sets the last error as well: ErrorSuccess tells a new event from ErrorAlreadyExists
    // for an opened one, so it is read right after the create.
    EXPECT_EQ(lastError(), ErrorSuccess);
    // The second create opens the first event: its reset mode and state stay.
    Handle second = createEvent(true, true, name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lastError(), ErrorAlreadyExists);
    EXPECT_EQ(waitForSingleObject(second, 0), WaitTimeout);

    ASSERT_TRUE(setEvent(first));
    EXPECT_EQ(waitForSingleObject(second, 0), WaitObject0);
    // The wait through the second handle took the only set, so the event still resets by itself
    // although the second create asked for manual.
    EXPECT_EQ(waitForSingleObject(first, 0), WaitTimeout);

    closeHandle(first);
    ASSERT_TRUE(setEvent(second));
    EXPECT_EQ(waitForSingleObject(second, 0), WaitObject0);
    closeHandle(second);

    // With every handle closed the name is free again.
    Handle fresh = createEvent(true, true, name);
    EXPECT_EQ(lastError(), ErrorSuccess);
    // Found set, this event was made anew from its own arguments; the earlier one was left unset.
    EXPECT_EQ(waitForSingleObject(fresh, 0), WaitObject0);
    closeHandle(fresh);
}

// Each round opens the event while the other process may be closing it as its last user, and
// closes it while the other process may be opening it: every round must still meet the other
// process's sets.
TEST(Event, ANamedEventOpenedWhileItsLastUserClosesItStaysShared) {
    const std::string name = uniqueName("race");
    const std::string stopName = uniqueName("stop");
    // Manual, so the stop stays visible whenever the child comes to look.
    Handle stop = createEvent(true, false, stopName);
    ASSERT_NE(stop, nullptr);
    // The child gets names, not handles, and must reach both events by opening them itself.
    process::Process child =
        process::startProcess(tests::siblingProgram("os_test_child"), {"race", name, stopName});
    ASSERT_NE(child, nullptr);
    for (int round = 0; round < 300; ++round) {
        Handle event = createEvent(false, false, name);
        const std::uint32_t result = waitForSingleObject(event, 20000);
        closeHandle(event);
        // Checked after the close; leaving the loop instead of the test still lets the child be
        // stopped and waited for.
        if (result != WaitObject0) {
            ADD_FAILURE() << "round " << round << " missed the other process's set";
            break;
        }
    }
    setEvent(stop);
    EXPECT_EQ(process::waitForProcess(child, 60000), 0u);
    // Starts as a value that cannot pass for the expected 0 if no code is stored.
    std::uint32_t code = 0xFFFF;
    EXPECT_TRUE(process::processExitCode(child, code));
    EXPECT_EQ(code, 0u);
    closeHandle(child);
    // Kept open until the child has ended, so that the stop name cannot lapse before the child has
    // used it.
    closeHandle(stop);
}

TEST(Event, SetWakesAWaiterBlockedOnAnotherThread) {
    for (const EventKind& kind : eventKinds) {
        SCOPED_TRACE(kind.label);
        Handle event = makeEvent(kind, false, false);
        std::atomic<std::uint32_t> result{WaitFailed};
        std::thread waiter([&] { result = waitForSingleObject(event, 20000); });
        // May come before or during the wait. An automatic event keeps its set until a wait takes
        // it, so both orders end in WaitObject0.
        ASSERT_TRUE(setEvent(event));
        waiter.join();
        EXPECT_EQ(result.load(), WaitObject0);
        closeHandle(event);
    }
}

TEST(EventSwitch, ChangesTheEventThatEveryHandleOfItWaitsOn) {
    for (const EventKind& kind : eventKinds) {
        SCOPED_TRACE(kind.label);
        const std::string name = kind.named ? uniqueName(kind.label) : "";
        Handle event = createEvent(true, true, name);
        ASSERT_NE(event, nullptr);
        // A named event's other handle, or the same handle again for an unnamed one.
        Handle other = kind.named ? createEvent(true, false, name) : event;
        // The switch is made from one handle while the waits go through the other, so a change
        // must reach the event itself.
        const std::unique_ptr<EventSwitch> change = makeEventSwitch(event);
        // The event began set, so the timeout below can only come from this reset.
        ASSERT_TRUE(change->reset());
        EXPECT_EQ(waitForSingleObject(other, 0), WaitTimeout);
        std::atomic<std::uint32_t> result{WaitFailed};
        std::thread waiter([&] { result = waitForSingleObject(other, 20000); });
        ASSERT_TRUE(change->set());
        waiter.join();
        EXPECT_EQ(result.load(), WaitObject0);
        // For an unnamed event both are the same handle, which must be closed once.
        if (other != event)
            closeHandle(other);
        closeHandle(event);
    }
}

TEST(EventSwitch, OfAHandleThatIsNoEventFailsEveryChange) {
    Handle notAnEvent = createEvent(false, false, "");
    closeHandle(notAnEvent);
    // Making the switch still returns an object; the bad handle shows only when a change is tried.
    const std::unique_ptr<EventSwitch> change = makeEventSwitch(notAnEvent);
    EXPECT_FALSE(change->set());
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
    EXPECT_FALSE(change->reset());
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
}

TEST(Wait, AnyOfManyReturnsTheLowestSignalledIndexAndTakesOnlyIt) {
    for (const EventKind& kind : eventKinds) {
        SCOPED_TRACE(kind.label);
        std::vector<Handle> events;
        // 64 handles are the most one wait takes; a later test checks that 65 are rejected.
        for (int i = 0; i < 64; ++i)
            events.push_back(makeEvent(kind, false, false));
        setEvent(events[40]);
        setEvent(events[7]);
        // 40 was set before 7, yet 7 is answered first: the index decides, not the order of
        // setting. The first wait leaves 40 set, and the third finds nothing.
        EXPECT_EQ(waitForMultipleObjects(64, events.data(), 0), WaitObject0 + 7);
        EXPECT_EQ(waitForMultipleObjects(64, events.data(), 0), WaitObject0 + 40);
        EXPECT_EQ(waitForMultipleObjects(64, events.data(), 2), WaitTimeout);
        for (Handle event : events)
            closeHandle(event);
    }
}

// Some kinds of object answer from their own state before any poll; with kinds mixed the lowest
// signalled index must still win.
TEST(Wait, MixedKindsStillReturnTheLowestSignalledIndex) {
    // One pair of events: firstNamed says which kind stands at index 0, the other kind taking
    // index 1, and the flags say which are set before waiting.
    struct Case {
        const char* label;
        bool firstNamed;
        bool firstSet;
        bool secondSet;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"local unset, named set", false, false, true, WaitObject0 + 1},
        {"local set, named set", false, true, true, WaitObject0},
        {"named set, local set", true, true, true, WaitObject0},
        {"named unset, local set", true, false, true, WaitObject0 + 1},
        {"named unset, local unset", true, false, false, WaitTimeout},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const EventKind& firstKind = eventKinds[test.firstNamed ? 1 : 0];
        const EventKind& secondKind = eventKinds[test.firstNamed ? 0 : 1];
        Handle events[] = {makeEvent(firstKind, true, false), makeEvent(secondKind, true, false)};
        // Set while no wait watches them.
        if (test.firstSet) {
            ASSERT_TRUE(setEvent(events[0]));
        }
        if (test.secondSet) {
            ASSERT_TRUE(setEvent(events[1]));
        }
        EXPECT_EQ(waitForMultipleObjects(2, events, 0), test.expected);
        // Manual events stay set through the first wait, so an immediate and a 5 millisecond wait
        // must agree.
        EXPECT_EQ(waitForMultipleObjects(2, events, 5), test.expected);
        for (Handle event : events)
            closeHandle(event);
    }
}

// A reset event may leave its wake-up behind; a wait after the reset still waits for the next
// set, on this thread and on another.
TEST(Event, AResetEventWaitsForItsNextSet) {
    for (const EventKind& kind : eventKinds) {
        SCOPED_TRACE(kind.label);
        Handle event = makeEvent(kind, true, false);
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(setEvent(event));
            ASSERT_TRUE(resetEvent(event));
            EXPECT_EQ(waitForSingleObject(event, 20), WaitTimeout);
        }
        ASSERT_TRUE(setEvent(event));
        ASSERT_TRUE(resetEvent(event));
        std::atomic<bool> ended{false};
        std::atomic<std::uint32_t> result{WaitFailed};
        std::thread waiter([&] {
            result = waitForSingleObject(event, 20000);
            ended = true;
        });
        // Gives the waiter time to block, or to be woken wrongly, before ended is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ended.load()) << "the reset event woke its waiter";
        ASSERT_TRUE(setEvent(event));
        waiter.join();
        EXPECT_EQ(result.load(), WaitObject0);
        closeHandle(event);
    }
}

// Two threads hand the turn to each other through a pair of events, many times over, each set
// meeting the other thread just before, in or after its wait: a lost wake-up ends the run.
TEST(Event, ThreadsTakingTurnsThroughEventsMissNoSet) {
    struct Case {
        const char* label;
        bool named;
        bool manualReset;
    };
    const Case cases[] = {{"local automatic", false, false},
                          {"named automatic", true, false},
                          {"named manual", true, true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        const EventKind& kind = eventKinds[test.named ? 1 : 0];
        Handle ping = makeEvent(kind, test.manualReset, false);
        Handle pong = makeEvent(kind, test.manualReset, false);
        constexpr int Rounds = 2000;
        // Waits for this thread's event, then sets the other's. A manual event must be reset
        // before that set: once the other thread has the turn it may set this event again, and a
        // later reset would wipe that out.
        auto turn = [&](Handle mine, Handle theirs) {
            if (waitForSingleObject(mine, 20000) != WaitObject0)
                return false;
            if (test.manualReset)
                resetEvent(mine);
            return setEvent(theirs);
        };
        std::atomic<int> missed{0};
        std::thread other([&] {
            // Either thread's miss stops both loops, so a failed run does not wait out the
            // remaining rounds.
            for (int round = 0; round < Rounds && missed == 0; ++round) {
                if (!turn(pong, ping))
                    ++missed;
            }
        });
        // The first set gives the other thread the turn. It waits on pong and sets ping, this
        // thread the reverse, so after 2000 rounds each the last set of pong meets no wait.
        ASSERT_TRUE(setEvent(pong));
        for (int round = 0; round < Rounds && missed == 0; ++round) {
            if (!turn(ping, pong))
                ++missed;
        }
        other.join();
        EXPECT_EQ(missed.load(), 0);
        closeHandle(ping);
        closeHandle(pong);
    }
}

TEST(Wait, RejectsNoObjectsMoreThanSixtyFourAndClosedHandles) {
    std::vector<Handle> events;
    // All are set, so a wait that was accepted would succeed; WaitFailed can only come from the
    // count.
    for (int i = 0; i < 65; ++i)
        events.push_back(createEvent(true, true, ""));
    EXPECT_EQ(waitForMultipleObjects(65, events.data(), 0), WaitFailed);
    EXPECT_EQ(lastError(), ErrorInvalidParameter);
    EXPECT_EQ(waitForMultipleObjects(0, events.data(), 0), WaitFailed);
    EXPECT_EQ(lastError(), ErrorInvalidParameter);
    for (Handle event : events)
        closeHandle(event);
    EXPECT_EQ(waitForSingleObject(events[0], 0), WaitFailed);
    EXPECT_EQ(lastError(), ErrorInvalidHandle);
}

TEST(Wait, HandsThePlatformTheMillisecondsItWasGiven) {
    // Set and manual, so that even the Infinite wait returns at once.
    Handle event = createEvent(true, true, "");
    for (const std::uint32_t milliseconds : {0u, 1u, 200u, Infinite}) {
        waitForSingleObject(event, milliseconds);
        EXPECT_EQ(testing::lastWaitMilliseconds(), milliseconds);
    }
    closeHandle(event);
}

// Thread body whose parameter is the caller's counter, which must outlive the thread.
std::uint32_t countCall(void* parameter) {
    static_cast<std::atomic<int>*>(parameter)->fetch_add(1);
    return 0;
}

TEST(Thread, RunsOnlyWhenResumedAndItsHandleSignalsTheEnd) {
    std::atomic<int> calls{0};
    std::uint32_t id = 0;
    Handle thread = createSuspendedThread(countCall, &calls, id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, currentThreadId());
    EXPECT_EQ(waitForSingleObject(thread, 5), WaitTimeout);
    EXPECT_EQ(calls.load(), 0);
    ASSERT_TRUE(resumeThread(thread));
    EXPECT_EQ(waitForSingleObject(thread, Infinite), WaitObject0);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(cancelSuspendedThread(thread));
    closeHandle(thread);
}

TEST(Thread, ACancelledSuspendedThreadEndsWithoutRunning) {
    std::atomic<int> calls{0};
    std::uint32_t id = 0;
    Handle thread = createSuspendedThread(countCall, &calls, id);
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(cancelSuspendedThread(thread));
    EXPECT_EQ(waitForSingleObject(thread, Infinite), WaitObject0);
    EXPECT_EQ(calls.load(), 0);
    closeHandle(thread);
}

// Whether a new thread may raise its priority to the highest.
bool threadsMayRaisePriority() {
    // Tried on a thread of its own, so the raised priority ends with it.
    bool raised = false;
    std::thread([&] { raised = setCurrentThreadPriority(15); }).join();
    return raised;
}

TEST(Thread, PriorityIsRecordedForTheCallingThreadOnly) {
    if (!threadsMayRaisePriority())
        GTEST_SKIP() << "the process may not raise thread priorities";
    std::thread([] {
        // 0 comes last so that the refused value 3 can be seen to leave it unchanged.
        for (const int priority : {-15, -2, -1, 1, 2, 15, 0}) {
            EXPECT_TRUE(setCurrentThreadPriority(priority));
            EXPECT_EQ(currentThreadPriority(), priority);
        }
        EXPECT_FALSE(setCurrentThreadPriority(3));
        EXPECT_EQ(lastError(), ErrorInvalidParameter);
        EXPECT_EQ(currentThreadPriority(), 0);
        setCurrentThreadPriority(-1);
        // A new thread starts at 0 rather than taking its creator's -1.
        std::thread([] { EXPECT_EQ(currentThreadPriority(), 0); }).join();
    }).join();
}

// A thread that may not raise its priority keeps the one it has, and reports that one.
TEST(Thread, APriorityThatCannotBeAppliedIsNotReported) {
    bool denied = false;
    std::thread([&] {
        denied = testing::denyThreadPriorityRaise();
        if (!denied)
            return;
        ASSERT_TRUE(setCurrentThreadPriority(-2));
        setLastError(0);
        // From -2 even the normal 0 is a raise, so it is refused and -2 stays.
        EXPECT_FALSE(setCurrentThreadPriority(0));
        EXPECT_EQ(lastError(), static_cast<std::uint32_t>(ErrorAccessDenied));
        EXPECT_EQ(currentThreadPriority(), -2);
        EXPECT_TRUE(setCurrentThreadPriority(-15));
        EXPECT_EQ(currentThreadPriority(), -15);
    }).join();
    // Skipped here, because a skip inside the lambda would only leave the lambda.
    if (!denied)
        GTEST_SKIP() << "the right to raise priorities cannot be taken here";
}

TEST(Thread, TlsSlotHoldsOneValuePerThread) {
    const std::uint32_t slot = allocateTlsSlot();
    ASSERT_NE(slot, TlsOutOfIndexes);
    int mine = 1;
    int theirs = 2;
    EXPECT_EQ(tlsValue(slot), nullptr);
    ASSERT_TRUE(setTlsValue(slot, &mine));
    std::thread([&] {
        // The slot is shared but its value is not: this thread's starts null although the main
        // thread has set its own.
        EXPECT_EQ(tlsValue(slot), nullptr);
        setTlsValue(slot, &theirs);
        EXPECT_EQ(tlsValue(slot), &theirs);
    }).join();
    EXPECT_EQ(tlsValue(slot), &mine);
    EXPECT_TRUE(freeTlsSlot(slot));
}

} // namespace
} // namespace vx::os
