// The quality policies: the utilisation steering of frame-store heads, the idle-time policy,
// the video policy of very large frames, their composition and the bounds from the registry.

#include "core/encoder/quality/QualityPolicies.h"
#include "core/encoder/quality/CompositeQualityPolicy.h"
#include "core/encoder/quality/IdleTimeQualityPolicy.h"
#include "core/encoder/quality/IfbMaximisingQualityPolicy.h"
#include "core/encoder/quality/QualityBoundsFromRegistry.h"
#include "core/encoder/quality/QualityPolicy.h"
#include "core/encoder/quality/UhdVideoQualityPolicy.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/EncoderTestAccess.h"
#include "core/sys/tests/TickClocks.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vx::nazo::vx3::encoder {
namespace {

// Time moves only when a test calls sleep, so frame durations are exact and no test waits. now
// counts microseconds, so sleep multiplies by 1000; now_ is mutable because sleep is const.
class QualityTestClock : public sys::test::MicrosecondTicks {
public:
    std::int64_t now() const override { return now_; }
    void sleep(std::int32_t milliseconds) const override { now_ += milliseconds * 1000LL; }

private:
    mutable std::int64_t now_ = 5000000;
};

// bounds_ is public so that a test can change the bounds between two decisions of a living policy.
class FixedBounds : public IQualityBounds {
public:
    explicit FixedBounds(QualityBounds bounds) : bounds_(bounds) {}
    QualityBounds getBounds() override { return bounds_; }
    QualityBounds bounds_;
};

// u is the largest of the three utilisations, with the others at a half and a third of it, so a
// policy that read the wrong one would miss the expected values.
QualityInput conformanceInput(float u, std::int32_t displayed, bool overrun) {
    QualityInput input;
    input.conformance = {u / 2, u, u / 3, overrun};
    input.displayedQuality = displayed;
    return input;
}

TEST(IfbMaximisingQualityPolicy, SteersTheLargestUtilisationTowardNinetyPercent) {
    struct Case {
        float u;
        std::int32_t displayed;
        bool overrun;
        std::int32_t expected;
    };
    // Each case has a new policy. At 0.9 it answers its starting quality of 128 and not the
    // displayed 200, while outside the dead band the answer starts from the displayed quality:
    // 0.76 gives 202 and 0.96 gives 199. The ends hold too: 0.1 goes up to 255, 3.0 with an
    // overrun goes down to 0, and 0.96 at a displayed 0 stays at 0.
    const Case cases[] = {
        {0.1f, 200, false, 255},  {0.9f, 200, false, 128}, {0.76f, 200, false, 202},
        {0.84f, 200, false, 201}, {1.25f, 200, true, 155}, {0.96f, 200, false, 199},
        {3.0f, 100, true, 0},     {0.96f, 0, false, 0},
    };
    for (const Case& c : cases) {
        IfbMaximisingQualityPolicy policy;
        const QualityDecision decision =
            policy.decide(conformanceInput(c.u, c.displayed, c.overrun));
        EXPECT_EQ(decision.quality, c.expected) << "u " << c.u << " a " << c.displayed;
        EXPECT_EQ(decision.maximum, c.expected);
    }
}

TEST(IfbMaximisingQualityPolicy, RaisesQualityBelowThreeQuartersAndKeepsItBetweenSteps) {
    IfbMaximisingQualityPolicy policy;
    const std::int32_t raised = policy.decide(conformanceInput(0.5f, 100, false)).quality;
    EXPECT_GT(raised, 100);
    EXPECT_LE(raised, 255);
    // Inside the dead band the quality of the previous step stays.
    EXPECT_EQ(policy.decide(conformanceInput(0.9f, 10, false)).quality, raised);
}

// The policy is built from the clock and the bounds, so both are declared before it: members are
// initialised in declaration order and destroyed in reverse.
struct IdleFixture {
    QualityTestClock clock;
    // In order: video maximum 255 and minimum 16, desktop maximum 200 and minimum 100, target rate
    // 30, mode 1.
    std::shared_ptr<FixedBounds> bounds =
        std::make_shared<FixedBounds>(QualityBounds{255, 16, 200, 100, 30, 1});
    IdleTimeQualityPolicy policy{clock, bounds};

    // Queues frame `id` at quality q and completes it `ms` later.
    void frame(std::uint32_t id, std::int32_t q, std::int32_t ms) {
        policy.frameQueued(id, {}, {q, 255});
        clock.sleep(ms);
        policy.frameCompleted(id);
    }
};

// The budget comes out as the whole milliseconds of a frame less one: 1000 / 30 = 33 gives 32, and
// 1000 / 21 = 47 gives 46. A frame of exactly kLargeFramePixels still has the normal budget; only
// more pixels switch to the rate of 21. Target rates at the extremes stay usable: 0 gives 999 and
// 200 gives 15.
TEST(IdleTimeQualityPolicy, BudgetIsAFrameAtTheTargetRateOrTwentyOneForVeryLargeFrames) {
    IdleFixture f;
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::budgetMilliseconds(f.policy), 32);
    QualityInput input;
    input.pixelCount = 3840 * 2160;
    f.policy.decide(input);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::budgetMilliseconds(f.policy), 46);
    input.pixelCount = kLargeFramePixels;
    f.policy.decide(input);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::budgetMilliseconds(f.policy), 32);
    f.bounds->bounds_.targetFramerate = 0;
    f.policy.decide(input);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::budgetMilliseconds(f.policy), 999);
    f.bounds->bounds_.targetFramerate = 200;
    f.policy.decide(input);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::budgetMilliseconds(f.policy), 15);
}

TEST(IdleTimeQualityPolicy, RaisesWithIdleTimeAndLowersWhenFramesOverrunTheBudget) {
    IdleFixture f;
    // 20 ms of a budget of 32 leaves 12 ms idle, which raises the quality by 5, from the 150 the
    // frame was queued with to 155.
    f.frame(1, 150, 20);
    EXPECT_EQ(f.policy.decide({}), (QualityDecision{155, 255}));
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::overFrames(f.policy), 0u);

    IdleFixture g;
    // One millisecond over the budget of 32 costs 3 steps of quality, and is counted as one frame
    // over and one millisecond over.
    g.frame(1, 150, 33);
    EXPECT_EQ(g.policy.decide({}).quality, 147);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::overFrames(g.policy), 1u);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::overTime(g.policy), 1u);
}

TEST(IdleTimeQualityPolicy, StaysWithinTheDesktopOrVideoBounds) {
    IdleFixture f;
    // The frame takes no time at all, so the step of 5 would give 203; the desktop maximum stops
    // it at 200. The next frames run 168 ms over and end at the minimum: 100 for desktop content,
    // 16 for video.
    f.frame(1, 198, 0);
    EXPECT_EQ(f.policy.decide({}).quality, 200);
    f.frame(2, 101, 200);
    EXPECT_EQ(f.policy.decide({}).quality, 100);
    QualityInput video;
    video.videoContent = true;
    f.frame(3, 20, 200);
    EXPECT_EQ(f.policy.decide(video).quality, 16);
    // With min above max the clamp ends at max.
    f.bounds->bounds_.minQDesktop = 250;
    f.frame(4, 150, 200);
    EXPECT_EQ(f.policy.decide({}).quality, 200);
}

TEST(IdleTimeQualityPolicy, AnOverrunKeepsCompletedFramesForTheNextDecision) {
    IdleFixture f;
    f.frame(1, 150, 20);
    QualityInput overrun;
    overrun.conformance.overrun = true;
    // A decision with an overrun returns the queued quality of 150 and leaves the completed frame
    // unused. The next normal decision takes its +5, and the one after finds no new frame and
    // stays at 155.
    EXPECT_EQ(f.policy.decide(overrun).quality, 150);
    EXPECT_EQ(f.policy.decide({}).quality, 155);
    EXPECT_EQ(f.policy.decide({}).quality, 155);
}

// Measured from its own queueing, frame 2 would take 35 ms and be over the budget of 32. Measured
// from the completion of frame 1 it takes 10 ms and leaves 22 idle. The two steps, +2 and +5, add
// up to 157.
TEST(IdleTimeQualityPolicy, OverlappingFramesCountFromThePreviousCompletion) {
    IdleFixture f;
    f.policy.frameQueued(1, {}, {150, 255});
    f.clock.sleep(5);
    f.policy.frameQueued(2, {}, {150, 255});
    f.clock.sleep(25);
    f.policy.frameCompleted(1); // 30 ms: idle 2, +2
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::frameLag(f.policy), 1u);
    f.clock.sleep(10);
    f.policy.frameCompleted(2); // 10 ms from the first completion: avg (2 + 22) / 2 = 12, +5
    EXPECT_EQ(f.policy.decide({}).quality, 157);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::outstandingFrames(f.policy), 0u);
}

TEST(IdleTimeQualityPolicy, SkippedAndUnknownCompletionsDropTheirFrames) {
    IdleFixture f;
    for (std::uint32_t id = 1; id <= 3; ++id)
        f.policy.frameQueued(id, {}, {150, 255});
    f.clock.sleep(20);
    // Completing frame 2 also drops frame 1, queued before it, and leaves only frame 3. The
    // unknown id 9 then drops that one too, without counting as a completed frame: the quality
    // moves by a single step of 5.
    f.policy.frameCompleted(2);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::outstandingFrames(f.policy), 1u);
    f.policy.frameCompleted(9);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::outstandingFrames(f.policy), 0u);
    EXPECT_EQ(f.policy.decide({}).quality, 155);
}

TEST(IdleTimeQualityPolicy, FramesThatNeverCompleteDoNotPileUp) {
    IdleFixture f;
    for (std::uint32_t id = 0; id < 1000; ++id)
        f.policy.frameQueued(id, {}, {150, 255});
    // The queue stops growing at the limit by giving up the oldest frames. The newest, 999, is
    // still there: its completion after 20 ms gives the usual +5 and clears the rest.
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::outstandingFrames(f.policy),
              IdleTimeQualityPolicy::kMaxOutstanding);
    f.clock.sleep(20);
    f.policy.frameCompleted(999);
    EXPECT_EQ(IdleTimeQualityPolicyTestAccess::outstandingFrames(f.policy), 0u);
    EXPECT_EQ(f.policy.decide({}).quality, 155);
}

// Adds its name and a letter for the call to a shared log: d for decide, q for queued, s for sent,
// c for completed. Policies that share one log thus show the order in which they were called, not
// just that they were.
class RecordingPolicy : public IQualityPolicy {
public:
    RecordingPolicy(QualityDecision decision, std::string& log, char name)
        : decision_(decision), log_(log), name_(name) {}
    QualityDecision decide(const QualityInput&) override {
        log_ += std::string(1, name_).append("d");
        return decision_;
    }
    void frameQueued(std::uint32_t, const QualityInput&, const QualityDecision&) override {
        log_ += std::string(1, name_).append("q");
    }
    void frameSent(std::uint32_t) override { log_ += std::string(1, name_).append("s"); }
    void frameCompleted(std::uint32_t) override { log_ += std::string(1, name_).append("c"); }

private:
    QualityDecision decision_;
    std::string& log_;
    char name_;
};

TEST(CompositeQualityPolicy, TakesTheSmallestQualityAndMaximumOfItsMembersInOrder) {
    // Without members both values stay at 255, the upper end from which the smallest is taken.
    EXPECT_EQ(CompositeQualityPolicy({}).decide({}), (QualityDecision{255, 255}));
    std::string log;
    std::vector<std::unique_ptr<IQualityPolicy>> members;
    members.push_back(std::make_unique<RecordingPolicy>(QualityDecision{120, 255}, log, 'a'));
    members.push_back(std::make_unique<RecordingPolicy>(QualityDecision{180, 140}, log, 'b'));
    CompositeQualityPolicy policy(std::move(members));
    // Quality and maximum are taken separately: 120 comes from the first member and 140 from the
    // second.
    EXPECT_EQ(policy.decide({}), (QualityDecision{120, 140}));
    policy.frameQueued(1, {}, {120, 140});
    policy.frameSent(1);
    policy.frameCompleted(1);
    EXPECT_EQ(log, "adbdaqbqasbsacbc");
}

// Neither queueing, sending nor deciding moves to the next quality. Completions are not matched to
// queued frames: frame 2 was never queued, yet its completion moves on from 200 and wraps round to
// 40.
TEST(CyclingQualityPolicy, AdvancesOnlyOnCompletedFrames) {
    CyclingQualityPolicy policy({40, 200});
    EXPECT_EQ(policy.decide({}), (QualityDecision{40, 255}));
    policy.frameQueued(1, {}, {40, 255});
    policy.frameSent(1);
    EXPECT_EQ(policy.decide({}).quality, 40);
    policy.frameCompleted(1);
    EXPECT_EQ(policy.decide({}).quality, 200);
    policy.frameCompleted(2);
    EXPECT_EQ(policy.decide({}).quality, 40);
    EXPECT_THROW(CyclingQualityPolicy({}), std::invalid_argument);
}

QualityInput videoAt(float fps) {
    QualityInput input;
    input.videoContent = true;
    input.pixelCount = 3840 * 2160;
    input.contentFrameRate = fps;
    return input;
}

// Feeds a full window of frames at `fps`; returns the quality of the last decision.
std::int32_t window(UhdVideoQualityPolicy& policy, float fps) {
    std::int32_t q = -1;
    for (int i = 0; i < 10; ++i)
        q = policy.decide(videoAt(fps)).quality;
    return q;
}

// The policy acts on the tenth decision of a window, not before: nine answers stay at the queued
// 200, then slow video takes 30 off. A rate of 25.1 after 25.0 is too small a gain to keep the
// drop. The undo spans two windows: after the first the quality is 205 with the offset still at
// -30, after the second it is 235, with the 30 given back and the offset cleared.
TEST(UhdVideoQualityPolicy, DropsForSlowVideoAndUndoesADropThatDidNotHelp) {
    auto bounds = std::make_shared<FixedBounds>(QualityBounds{255, 16, 255, 128, 30, 0});
    UhdVideoQualityPolicy policy(bounds);
    policy.frameQueued(1, {}, {200, 255});
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(policy.decide(videoAt(25.0f)).quality, 200);
    EXPECT_EQ(policy.decide(videoAt(25.0f)).quality, 170);
    EXPECT_EQ(policy.offset(), -30);
    EXPECT_EQ(window(policy, 25.1f), 205);
    EXPECT_EQ(policy.offset(), -30);
    EXPECT_EQ(window(policy, 25.1f), 235);
    EXPECT_EQ(policy.offset(), 0);
}

// A gain of a whole frame per second, 25 to 26, is enough to keep the lower quality: it stays at
// 170 and the offset is cleared, so nothing is left to undo. A window at 30 then raises it by 5 to
// 175.
TEST(UhdVideoQualityPolicy, KeepsADropThatRaisedTheRateAndRaisesFastVideo) {
    auto bounds = std::make_shared<FixedBounds>(QualityBounds{255, 16, 255, 128, 30, 0});
    UhdVideoQualityPolicy policy(bounds);
    policy.frameQueued(1, {}, {200, 255});
    EXPECT_EQ(window(policy, 25.0f), 170);
    EXPECT_EQ(window(policy, 26.0f), 170);
    EXPECT_EQ(policy.offset(), 0);
    EXPECT_EQ(window(policy, 30.0f), 175);
    // Exactly at the target rate nothing happens.
    EXPECT_EQ(window(policy, 29.5f), 175);
}

// The rate of 29.5 causes no step of its own, so the change from 90 to 100 comes from the first
// decision alone. The second time 90 stays, and a first quality of 150 is already high enough.
TEST(UhdVideoQualityPolicy, RaisesALowQualityToOneHundredAtTheFirstDecisionOnly) {
    auto bounds = std::make_shared<FixedBounds>(QualityBounds{255, 16, 255, 128, 30, 0});
    UhdVideoQualityPolicy low(bounds);
    low.frameQueued(1, {}, {90, 255});
    EXPECT_EQ(low.decide(videoAt(29.5f)).quality, 100);
    low.frameQueued(2, {}, {90, 255});
    EXPECT_EQ(low.decide(videoAt(29.5f)).quality, 90);
    UhdVideoQualityPolicy high(bounds);
    high.frameQueued(1, {}, {150, 255});
    EXPECT_EQ(high.decide(videoAt(29.5f)).quality, 150);
}

// For video above kLargeFramePixels only the video policy is asked, not both: the log starts with
// a single vd, followed by dd twice, for the frame at the pixel limit and for the one without
// video. The frame events go to both policies in every mode, the video policy first, so its view
// of frames has no gaps when it takes over.
TEST(QualityPolicy, AsksTheVideoPolicyOnlyForVideoOnVeryLargeFrames) {
    std::string log;
    QualityPolicy policy(std::make_unique<RecordingPolicy>(QualityDecision{150, 255}, log, 'd'),
                         std::make_unique<RecordingPolicy>(QualityDecision{90, 255}, log, 'v'));
    QualityInput input = videoAt(30.0f);
    EXPECT_EQ(policy.decide(input).quality, 90);
    EXPECT_TRUE(QualityPolicyTestAccess::inUhdVideoMode(policy));
    input.pixelCount = kLargeFramePixels;
    EXPECT_EQ(policy.decide(input).quality, 150);
    EXPECT_FALSE(QualityPolicyTestAccess::inUhdVideoMode(policy));
    input.pixelCount = 3840 * 2160;
    input.videoContent = false;
    EXPECT_EQ(policy.decide(input).quality, 150);
    policy.frameQueued(1, input, {150, 255});
    policy.frameSent(1);
    policy.frameCompleted(1);
    EXPECT_EQ(log, "vdddddvqdqvsdsvcdc");

    std::string alone;
    // Without a video policy the default one also answers for large video, and frame events reach
    // it alone.
    QualityPolicy noVideo(std::make_unique<RecordingPolicy>(QualityDecision{150, 255}, alone, 'd'),
                          nullptr);
    EXPECT_EQ(noVideo.decide(videoAt(30.0f)).quality, 150);
    noVideo.frameCompleted(1);
    EXPECT_EQ(alone, "dddc");
}

TEST(QualityPolicy, RefusesAMissingDefaultPolicy) {
    test::AssertScope asserts;
    EXPECT_THROW(QualityPolicy(nullptr, nullptr), std::invalid_argument);
    EXPECT_EQ(asserts.count(), 1u);
}

namespace reg = os::registry;

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test goes on. The size passed is that of the text without its terminating null.
void seedQuality(reg::Hive hive, const std::string& name, const std::string& text) {
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(hive), "Software\\Vextrel\\Core", reg::KeyAllAccess,
                             false, key),
              0u);
    ASSERT_EQ(
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size())),
        0u);
    reg::closeKey(key);
}

TEST(QualityBoundsFromRegistry, DefaultsGiveModeOneAndTheDefaultBounds) {
    os::testing::ScopedSystemRoot root;
    QualityBoundsFromRegistry bounds("Core");
    const QualityBounds b = bounds.getBounds();
    EXPECT_EQ(b.maxQVid, 255);
    EXPECT_EQ(b.minQVid, 16);
    EXPECT_EQ(b.maxQDesktop, 255);
    EXPECT_EQ(b.minQDesktop, 128);
    EXPECT_EQ(b.targetFramerate, 30);
    EXPECT_EQ(b.mode, 1);
}

TEST(QualityBoundsFromRegistry, ReadsLowBytesUserValuesAndFollowsChanges) {
    os::testing::ScopedSystemRoot root;
    seedQuality(reg::Hive::LocalMachine, "TargetFramerate", "300");
    seedQuality(reg::Hive::LocalMachine, "QualityPolicyMode", "2");
    seedQuality(reg::Hive::LocalMachine, "MinQVid", "10");
    seedQuality(reg::Hive::CurrentUser, "MinQVid", "20");
    QualityBoundsFromRegistry bounds("Core");
    QualityBounds b = bounds.getBounds();
    // Only the low byte of the number is kept: 300 - 256 = 44. For MinQVid the current user's 20
    // wins over the machine's 10. Mode 2 is not granted yet, since LargeScreenBoostCapable is only
    // written below.
    EXPECT_EQ(b.targetFramerate, 44);
    EXPECT_EQ(b.minQVid, 20);
    EXPECT_EQ(b.mode, 1);

    seedQuality(reg::Hive::LocalMachine, "LargeScreenBoostCapable", "yes");
    // The change notification may arrive a little later than the write.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reads the bounds again until the change shows. The deadline only limits how long a failing
    // run takes; a passing one leaves the loop as soon as mode is 2.
    while ((b = bounds.getBounds()).mode != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(b.mode, 2);
}

TEST(QualityBoundsFromRegistry, FollowsAGroupMadeAfterTheFirstRead) {
    os::testing::ScopedSystemRoot root;
    // A group of its own: on Windows the test root keeps the current user's values, and the
    // test above wrote one into "Core".
    QualityBoundsFromRegistry bounds("MadeLater");
    // This first read has to come before the key is made, so that the reader meets a missing group
    // and must find it later by itself.
    QualityBounds b = bounds.getBounds();
    EXPECT_EQ(b.minQVid, 16);
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\MadeLater",
                             reg::KeyAllAccess, false, key),
              0u);
    ASSERT_EQ(reg::setValue(key, "MinQVid", reg::RegSz, "40", 2), 0u);
    reg::closeKey(key);
    // The absent group is read again after a pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((b = bounds.getBounds()).minQVid != 40 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(b.minQVid, 40);
}

TEST(QualityPolicies, EachKindOfHeadGetsItsPolicy) {
    os::testing::ScopedSystemRoot root;
    EXPECT_NE(dynamic_cast<CompositeQualityPolicy*>(createTindleQualityPolicy().get()), nullptr);
    // The same function gives two kinds of policy: a list of qualities makes the cycling one, and
    // an empty list, which CyclingQualityPolicy refuses, makes the normal one. Each temporary
    // owner lives to the end of its statement, so the cast pointer is still valid when it is
    // compared.
    EXPECT_NE(dynamic_cast<CyclingQualityPolicy*>(createStreamQualityPolicy({40}).get()), nullptr);
    EXPECT_NE(dynamic_cast<QualityPolicy*>(createStreamQualityPolicy({}).get()), nullptr);
    EXPECT_NE(dynamic_cast<IdleTimeQualityPolicy*>(createIdleTimeQualityPolicy().get()), nullptr);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
