/*
 * Checks flags, named flags and sets of waitables against real waits, and the access rights placed
 * on their events. A wait on an automatic flag takes the raise, while a manual flag stays raised
 * until lower(), and many expectations here depend on which wait came first. WaitableSet reports
 * the position of the member that ended the wait, which changes as members are added and removed.
 * Two tests start threads of their own and join them before reading the final counts.
 */
#include "core/sys/threads/Flag.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/NamedAutoLoweringFlag.h"
#include "core/sys/threads/WaitableSet.h"
#include "core/sys/win32/AccessLists.h"
#include "core/sys/win32/SecurityIdentifiers.h"
#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "os/Error.h"
#include "os/Testing.h"
#include "os/Thread.h"
#include "os/tests/SecurityModelFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

// Rounding up keeps a short wait from becoming a poll: 1001 microseconds give 2 ms. The value
// 0xFFFFFFFE must give 4294968 ms; adding 999 to it in 32 bits would wrap to 997 and divide down
// to 0.
TEST(Flag, WaitsHandThePlatformWholeMillisecondsRoundedUp) {
    struct Case {
        std::uint32_t microseconds;
        std::uint32_t milliseconds;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {999, 1},
        {1000, 1},
        {1001, 2},
        {200000, 200},
        {0xFFFFFFFE, 4294968}, // no wrap to a poll near the top of the range
        {WaitForever, WaitForever},
    };
    // Raised and manual, so every wait in the loop returns at once, even the one without a limit,
    // and none of them lowers the flag for the next.
    Flag raised(true, true);
    for (const Case& c : cases) {
        EXPECT_TRUE(raised.wait(c.microseconds));
        EXPECT_EQ(os::testing::lastWaitMilliseconds(), c.milliseconds) << c.microseconds;
    }
}

// The part before the underscore holds the process id, the thread id and 16 hex digits and must be
// the same for both names. The counters must be neighbours, so nothing may generate another name
// between the two calls.
TEST(Flag, GeneratedEventNamesDifferOnlyInTheCounter) {
    const std::string first = Flag::State::makeUniqueEventName();
    const std::string second = Flag::State::makeUniqueEventName();
    const std::regex form("VxEv" + std::to_string(os::currentProcessId()) +
                          std::to_string(os::currentThreadId()) + "[0-9A-F]{16}_([0-9]+)");
    std::smatch firstMatch;
    std::smatch secondMatch;
    ASSERT_TRUE(std::regex_match(first, firstMatch, form)) << first;
    ASSERT_TRUE(std::regex_match(second, secondMatch, form)) << second;
    EXPECT_EQ(first.substr(0, first.find('_')), second.substr(0, second.find('_')));
    EXPECT_EQ(std::stoi(secondMatch[1]), std::stoi(firstMatch[1]) + 1);
}

TEST(Flag, StateIsNamedAfterItsClassWithTheEventNameAsContext) {
    const std::string pid = std::to_string(os::currentProcessId());
    // The blank and the slash both come out as underscores in the full name. The process id keeps
    // the event apart from that of another test process running at the same time.
    Flag::State named(false, true, "Vx Test/State" + pid);
    EXPECT_EQ(named.getFullName(), "Flag__State_Vx_Test_State" + pid);
    NamedAutoLoweringFlag::State autoLowering(
        "VxTestNamedState" + std::to_string(os::currentProcessId()), false);
    EXPECT_EQ(autoLowering.getName(), "NamedAutoLoweringFlag__State");
}

// Two threads block on one flag, which is raised once they are waiting; the count is taken when
// the released ones have had time to return. Whoever is still blocked is let go afterwards.
int releasedWaiters(Flag& flag) {
    std::atomic<int> waiting{0};
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            // Counted before the wait begins, so a count of 2 only says that both threads are
            // about to block; the pause further down covers the rest.
            ++waiting;
            // Ten seconds bound the wait, so a lost raise ends in a wrong count and not in a join
            // that never returns.
            if (flag.wait(10000000))
                ++released;
        });
    while (waiting.load() < 2)
        std::this_thread::yield();
    // Long enough for both to be inside the platform wait: a raise that reaches only threads
    // not yet waiting would pass unseen otherwise.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released.load(), 0) << "a waiter returned before the raise";
    flag.raise();
    // Allows up to 2 seconds for the first release, then another 100 ms in which a second waiter
    // would show up if the raise had let both go.
    for (int i = 0; i < 200 && released.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Taken before the clean-up raise below, so a waiter freed by that raise is not counted.
    const int count = released.load();
    // One raise lets the remaining waiter of an auto flag go and is taken by it.
    if (count < 2)
        flag.raise();
    for (std::thread& waiter : waiters)
        waiter.join();
    return count;
}

TEST(Flag, AutoFlagReleasesOneWaiterAndManualFlagReleasesAllAndStaysRaised) {
    AutoFlag automatic(false);
    EXPECT_EQ(releasedWaiters(automatic), 1);
    // The clean-up raise in releasedWaiters() was taken by the second waiter, so nothing is left
    // for this poll.
    EXPECT_FALSE(automatic.wait(0));

    Flag manual(false, true);
    EXPECT_EQ(releasedWaiters(manual), 2);
    EXPECT_TRUE(manual.wait(0));
    manual.lower();
    EXPECT_FALSE(manual.wait(0));
}

// Raises are not counted: two raises before a wait leave the flag raised once, so the first wait
// succeeds and the second runs into its time-out.
TEST(Flag, ARaiseBeforeTheWaitIsKeptForIt) {
    AutoFlag flag(false);
    flag.raise();
    flag.raise();
    EXPECT_TRUE(flag.getWaitable().wait(0));
    EXPECT_FALSE(flag.wait(1));
    AutoFlag initiallyRaised(true);
    EXPECT_TRUE(initiallyRaised.wait(0));
}

// Both objects work on one event. Creating the second with false undoes the raised start of the
// first, and a raise through the first is taken by a wait on the second, leaving nothing for the
// first.
TEST(NamedAutoLoweringFlag, SameNameSharesOneEventThatStartsLowered) {
    const std::string name = "VxTestNamedFlag" + std::to_string(os::currentProcessId());
    NamedAutoLoweringFlag first(name, true);
    NamedAutoLoweringFlag second(name, false); // lowers the shared event
    EXPECT_FALSE(first.wait(0));
    first.raise();
    EXPECT_TRUE(second.wait(0));
    EXPECT_FALSE(first.wait(0));
}

TEST(Flag, AccessKindsMapToTheirMasks) {
    struct Case {
        std::uint32_t kind;
        std::uint32_t mask;
    };
    // Kinds are looked up as whole values and not combined bit by bit: 3 gives 0 and not 0x12019F,
    // the union of the masks for 1 and 2. Only 7 stands for several kinds at once.
    const Case cases[] = {{1, 0x120089}, {2, 0x120116}, {4, 0x1200A0}, {7, 0x1F01FF},
                          {3, 0},        {0, 0},        {8, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(win32::WinSecurableObject::accessMaskOf(c.kind), c.mask) << c.kind;
}

class FlagAccess : public os::tests::SecurityModelTest {
protected:
    // Created anew for each test, after the SecurityModelTest base has been constructed.
    std::unique_ptr<win32::WindowsSecurityIdentifier> localUsers =
        win32::createLocalUsersIdentifier();
};

TEST_F(FlagAccess, SetAccessAddsAnEntryForTheIdentifierToTheEventsList) {
    Flag flag(false, true);
    ASSERT_TRUE(flag.setAccess(*localUsers, true, AccessRead));
    ASSERT_TRUE(flag.setAccess(*localUsers, false, AccessWrite));
    // 0x120089 and 0x120116 are the file read and write rights.
    const std::string text = win32::getDaclText(flag.getHandle(), os::security::KernelObject);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The denial was added second but must stand first.
    EXPECT_EQ(text.rfind("D:(D;;FW;;;S-1-2-0)", 0), 0u) << text; // denials come first
    EXPECT_NE(text.find("(A;;FR;;;S-1-2-0)"), std::string::npos) << text;
}

// The call still succeeds and adds an entry for the identifier, but that entry grants nothing.
TEST_F(FlagAccess, AnUnknownKindAppliesAMaskOfZero) {
    Flag flag(false, true);
    ASSERT_TRUE(flag.setAccess(*localUsers, true, 3));
    const std::string text = win32::getDaclText(flag.getHandle(), os::security::KernelObject);
    EXPECT_NE(text.find("(A;;0x0;;;S-1-2-0)"), std::string::npos) << text;
}

TEST_F(FlagAccess, ARefusedChangeReturnsFalseWithoutThrowing) {
    Flag flag(false, true);
    os::testing::denySecurityRead(flag.getHandle());
    EXPECT_FALSE(flag.setAccess(*localUsers, true, AccessAll));
    // Read right after the refused call, before another platform call can replace the error code.
    EXPECT_EQ(os::lastError(), os::ErrorAccessDenied);
}

TEST(WaitableSet, EmptySetReturnsNoneAtOnceEvenWithoutLimit) {
    WaitableSet set;
    EXPECT_EQ(set.waitForAny(WaitForever), WaitableSet::None);
}

TEST(WaitableSet, OrderOfAdditionIsPriorityAndReAddingMovesToTheEnd) {
    AutoFlag a(false);
    AutoFlag b(false);
    AutoFlag c(false);
    WaitableSet set;
    set.add(a);
    set.add(b);
    set.add(c);
    set.add(a); // now b, c, a
    EXPECT_EQ(set.size(), 3u);
    // The order is b, c, a at positions 0, 1, 2. With a and c raised, the first wait takes c and
    // returns 1, the second takes a and returns 2, and the third times out.
    a.raise();
    c.raise();
    EXPECT_EQ(set.waitForAny(0), 1u);
    EXPECT_EQ(set.waitForAny(0), 2u);
    EXPECT_EQ(set.waitForAny(1000), WaitableSet::None);

    set.remove(b); // now c, a
    // After the removal c is at 0 and a at 1. The raise of b must not end the wait, although b was
    // raised first.
    b.raise();
    a.raise();
    EXPECT_EQ(set.waitForAny(0), 1u);
    set.clear();
    EXPECT_EQ(set.waitForAny(0), WaitableSet::None);
    // The raise of b is still there, which shows that the set took nothing from a flag it no
    // longer held.
    EXPECT_TRUE(b.wait(0));
}

TEST(WaitableSet, MoreThanSixtyFourMembersAreReportedAndFailTheWait) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    // Held by pointer, so a flag's address stays the same while the vector grows, and declared
    // before the set, so the flags outlive it.
    std::vector<std::unique_ptr<AutoFlag>> flags;
    WaitableSet set;
    for (int i = 0; i < 65; ++i) {
        flags.push_back(std::make_unique<AutoFlag>(true));
        set.add(*flags.back());
    }
    try {
        set.waitForAny(0);
        FAIL() << "no exception";
    } catch (const SystemErrorCodeException& error) {
        // 87 is the Windows code for an invalid parameter; the platform waits on at most 64
        // objects in one call.
        EXPECT_EQ(error.getErrorCode(), 87u);
    }
    EXPECT_EQ(asserts.count(), 1u);
    set.remove(*flags.back());
    // With 64 members left the wait works again and adds no further report.
    EXPECT_EQ(set.waitForAny(0), 0u);
    EXPECT_EQ(asserts.count(), 1u);
}

// Two threads hand a token back and forth through two automatic flags, waiting with short
// time-outs that keep expiring while the other side raises: a lost wake-up would stall a side.
TEST(FlagStress, PingPongWithTimeOutsRacingRaisesLosesNoWakeUp) {
    constexpr int rounds = 20000;
    AutoFlag ping(false);
    AutoFlag pong(false);
    std::atomic<bool> stalled{false};
    // Waits in slices of 1 ms and gives up after about 20 seconds. Checking stalled as well lets
    // one side leave soon after the other has given up, so the join below returns.
    auto await = [&](AutoFlag& flag) {
        for (int slices = 0; !flag.wait(1000); ++slices) {
            if (slices > 20000 || stalled) {
                stalled = true;
                return false;
            }
        }
        return true;
    };
    // Needs no atomic: the partner thread alone writes it, and it is read only after the join.
    int answered = 0;
    std::thread partner([&] {
        for (int i = 0; i < rounds && await(ping); ++i) {
            ++answered;
            pong.raise();
        }
    });
    int completed = 0;
    for (int i = 0; i < rounds; ++i) {
        // The next ping follows only after the pong for the last one has been taken, so no raise
        // can merge with an earlier one and the rounds can be counted exactly.
        ping.raise();
        if (!await(pong))
            break;
        ++completed;
    }
    partner.join();
    EXPECT_FALSE(stalled.load());
    EXPECT_EQ(completed, rounds);
    EXPECT_EQ(answered, rounds);
}

} // namespace
} // namespace vx::sys
