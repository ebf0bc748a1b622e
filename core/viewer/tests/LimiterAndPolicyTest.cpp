/*
 * Checks the limit on viewers held at once, with its waiting queue, and the choice of what happens
 * when a device goes missing. The limiter tests fill the slots and then read the queue until it
 * gives null. The policy tests seed product ids as text, check the parsed set, and then match
 * viewer names against it.
 */
#include "core/viewer/limiter/NazoViewerLimiter.h"
#include "core/viewer/policy/NazoMissingPolicyFactory.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

namespace vx::viewer::nazo {

// These access structs read private members and stand outside the unnamed namespace, where the
// classes can name them as friends.
struct NazoViewerLimiterTestAccess {
    static std::int32_t count(const NazoViewerLimiter& limiter) { return limiter.count_; }
};

struct NazoMissingPolicyFactoryTestAccess {
    static const std::set<std::uint16_t>& persistentPids(const NazoMissingPolicyFactory& factory) {
        return factory.persistentPids_;
    }
};

namespace {

INazoViewer* viewerNumber(std::uintptr_t n) {
    // Makes distinct, aligned addresses with no object behind them, for example 240 for number 15.
    // They may be compared and queued but never dereferenced.
    return reinterpret_cast<INazoViewer*>(n * 16);
}

TEST(NazoViewerLimiter, QueuesTheFifteenthAndOffersItAtTheNextRelease) {
    NazoViewerLimiter limiter(14);
    for (std::uintptr_t n = 1; n <= 14; ++n) {
        ASSERT_TRUE(limiter.canAcquire());
        limiter.acquireSlot();
    }
    EXPECT_FALSE(limiter.canAcquire());
    // Taking a slot beyond the limit must not count, otherwise 15 would need two releases before a
    // slot is free again.
    limiter.acquireSlot();
    EXPECT_EQ(NazoViewerLimiterTestAccess::count(limiter), 14);
    limiter.addWaiting(viewerNumber(15));
    limiter.addWaiting(viewerNumber(16));
    // A second request of a waiting viewer neither queues it twice nor moves it back: 15 comes out
    // first and only once.
    limiter.addWaiting(viewerNumber(15));

    limiter.releaseSlot();
    EXPECT_EQ(limiter.takeNextWaiting(), viewerNumber(15));
    EXPECT_EQ(limiter.takeNextWaiting(), viewerNumber(16));
    EXPECT_EQ(limiter.takeNextWaiting(), nullptr);
}

TEST(NazoViewerLimiter, ForgetsAViewerWhoseMonitorWentAndNeverCountsBelowZero) {
    // A limit of 0 refuses everybody from the start, while the queue works as usual.
    NazoViewerLimiter limiter(0);
    EXPECT_FALSE(limiter.canAcquire());
    // Null must not enter the queue, since takeNextWaiting uses it to say that nobody is waiting.
    limiter.addWaiting(nullptr);
    limiter.addWaiting(viewerNumber(1));
    limiter.addWaiting(viewerNumber(2));
    limiter.removeWaiting(viewerNumber(1));
    limiter.releaseSlot();
    EXPECT_EQ(NazoViewerLimiterTestAccess::count(limiter), 0);
    EXPECT_EQ(limiter.takeNextWaiting(), viewerNumber(2));
    EXPECT_EQ(limiter.takeNextWaiting(), nullptr);
}

TEST(NazoMissingPolicyFactory, ReadsProductIdsFromBothSettingsAndTellsPersistentDisplays) {
    test::MemoryStore persistent;
    test::MemoryStore pnp;
    persistent.seed("PIDs", "1a2b, 3C4D");
    // Blanks and commas both separate, and the empty tokens between them are skipped, leaving just
    // 00ff.
    pnp.seed("PermanentNazoPids", " ,,00ff  ");
    const NazoMissingPolicyFactory factory(&persistent, &pnp);
    EXPECT_EQ(NazoMissingPolicyFactoryTestAccess::persistentPids(factory),
              (std::set<std::uint16_t>{0x1A2B, 0x3C4D, 0x00FF}));

    const struct {
        const char* name;
        bool persistent;
    } cases[] = {
        {"USB_3c4d-0001^0", true}, {"USB_3c4e-0001^0", false}, {"USB_00ff", true},
        {"USB_3c4", false},        {"NET_zz12-host", false},   {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(factory.isPersistentDisplay(c.name), c.persistent) << c.name;
}

TEST(NazoMissingPolicyFactory, SkipsATokenThatIsNoProductIdInsteadOfFailing) {
    test::MemoryStore persistent;
    // 12345 has five digits and as hex would be 74565, more than 16 bits hold. The ids after a bad
    // token are still read.
    persistent.seed("PIDs", "1a2b 12345 zz 3c4d");
    const NazoMissingPolicyFactory factory(&persistent, nullptr);
    EXPECT_EQ(NazoMissingPolicyFactoryTestAccess::persistentPids(factory),
              (std::set<std::uint16_t>{0x1A2B, 0x3C4D}));
}

TEST(NazoMissingPolicyFactory, HandsTheCallbackOnlyToTheDefaultPolicy) {
    test::MemoryStore persistent;
    persistent.seed("PIDs", "1a2b");
    NazoMissingPolicyFactory factory(&persistent, nullptr);
    int calls = 0;
    const auto persistentPolicy = factory.createPolicy("USB_1a2b-7", [&calls] { ++calls; });
    const auto defaultPolicy = factory.createPolicy("USB_1a2c-7", [&calls] { ++calls; });
    EXPECT_TRUE(persistentPolicy->isPersistent());
    EXPECT_FALSE(defaultPolicy->isPersistent());
    // The persistent policy was given the same callback but does not call it, so a missing device
    // leaves the count at 0.
    persistentPolicy->onNazoMissing();
    EXPECT_EQ(calls, 0);
    defaultPolicy->onNazoMissing();
    defaultPolicy->onNazoMissing();
    // The default policy calls back at each report, not just the first.
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace vx::viewer::nazo
