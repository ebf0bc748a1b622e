/*
 * Drives the quality policy frame by frame on a clock moved by hand, so that each render time is
 * exact and the resulting quality can be worked out on paper. Damage maps choose between
 * full-screen and partial content, and an option group sets the limits. The tests look at the
 * running quality, which follows the idle time, and at qualityFor, which bounds it for a single
 * draw by content and surface kind. Quality carries over from frame to frame, so each test starts
 * from a fresh policy.
 */
#include "core/manager/legacy/Vx2QualityPolicy.h"
#include "core/manager/legacy/tests/ManualTicks.h"
#include "core/sys/option/MultiOption.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::nazo {

// Shows the period and minimum the policy settled on, which its quality alone does not reveal.
struct Vx2QualityPolicyTestAccess {
    static std::int32_t targetPeriod(const Vx2QualityPolicy& object) {
        return object.targetPeriod_;
    }
    static std::int32_t effectiveMinimum(const Vx2QualityPolicy& object) {
        return object.effectiveMinimum_;
    }
};

} // namespace vx::nazo

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::ManualTicks;

namespace quality_policy_test {

// A 100 × 100 damage map with one changed corner: no full-screen content.
sys::DamageMap cornerDamage() {
    sys::DamageMap map;
    map.reset({0, 0, 100, 100}, {0, 0, 0});
    map.paint({0, 0, 10, 10}, {2, 0, 0});
    return map;
}

// The whole map is changed through the background value given to reset, which the policy takes as
// full-screen content.
sys::DamageMap fullDamage() {
    sys::DamageMap map;
    map.reset({0, 0, 100, 100}, {2, 0, 0});
    return map;
}

struct PolicyWorld {
    explicit PolicyWorld(const sys::option::MultiOption* group = nullptr)
        : policy(std::make_unique<Vx2QualityPolicy>(nullptr, group, clock)) {}
    // Frames that each take the time from their start to their end.
    void frames(int count, std::int64_t milliseconds, const sys::DamageMap& damage) {
        for (int i = 0; i < count; ++i) {
            policy->beginFrame(damage);
            // Time moves only between start and end, never between frames, so the policy measures
            // nothing but render time.
            clock.advance(milliseconds);
            policy->endFrame();
        }
    }
    // Declared before the policy built on it, so it is constructed first and destroyed last.
    ManualTicks clock;
    std::unique_ptr<Vx2QualityPolicy> policy;
};

sys::option::Composite qualityGroup(bool all, std::int32_t minimum, std::int32_t maximum,
                                    std::int32_t framerate) {
    sys::option::Composite group("Quality", "");
    group.add(sys::option::Int("VX2QualityMin", minimum, "", ""));
    group.add(sys::option::Int("VX2QualityMax", maximum, "", ""));
    // Without the framerate the group is incomplete, and the policy then ignores the other two
    // settings as well.
    if (all)
        group.add(sys::option::Int("VX2TargetFramerate", framerate, "", ""));
    return group;
}

} // namespace quality_policy_test

using namespace quality_policy_test;

TEST(Vx2QualityPolicy, SettingsAreTakenOnlyWhenAllThreeAreThereAndAreBounded) {
    // The period is 1000 / framerate - 1 in whole milliseconds, with the rate held to 1 to 60: 25
    // gives 39, 100 counts as 60 and gives 16 - 1 = 15, 0 counts as 1 and gives 999. A minimum of
    // 0 becomes 16 and a maximum of 300 becomes 255. The incomplete row yields the defaults 16, 32
    // and 255.
    struct Case {
        bool all;
        std::int32_t minimum, maximum, framerate;
        std::int32_t wantMinimum, wantTarget, wantQuality;
    } cases[] = {
        {true, 20, 200, 25, 20, 39, 200}, {false, 20, 200, 25, 16, 32, 255},
        {true, 0, 300, 100, 16, 15, 255}, {true, 40, 255, 0, 40, 999, 255},
        {true, 16, 255, 60, 16, 15, 255}, {true, 16, 255, 1, 16, 999, 255},
    };
    for (const Case& c : cases) {
        const sys::option::Composite group = qualityGroup(c.all, c.minimum, c.maximum, c.framerate);
        PolicyWorld world(&group);
        EXPECT_EQ(Vx2QualityPolicyTestAccess::effectiveMinimum(*world.policy), c.wantMinimum)
            << c.minimum;
        EXPECT_EQ(Vx2QualityPolicyTestAccess::targetPeriod(*world.policy), c.wantTarget)
            << c.framerate;
        EXPECT_EQ(world.policy->quality(), c.wantQuality) << c.maximum;
    }
    PolicyWorld defaults;
    EXPECT_EQ(Vx2QualityPolicyTestAccess::targetPeriod(*defaults.policy), 1000 / 30 - 1);
    EXPECT_EQ(defaults.policy->quality(), 255);
}

TEST(Vx2QualityPolicy, QualityStepsFollowTheAverageIdleTime) {
    // Idle time = 32 ms - render time; up by (avg + 8) / 10, down by (avg - 5) / 5.
    struct Case {
        // Division cuts toward zero, which sets the edges: 11 gives 19 / 10 = 1 and 12 gives 20 /
        // 10 = 2, while -4 gives -9 / 5 = -1 and -5 gives -10 / 5 = -2.
        std::int32_t idle;
        std::int32_t step;
    } cases[] = {{2, 1},  {11, 1},  {12, 2},  {21, 2},  {22, 3},  {1, 0},
                 {0, -1}, {-4, -1}, {-5, -2}, {-9, -2}, {-10, -3}};
    for (const Case& c : cases) {
        PolicyWorld world;
        if (c.step > 0)
            world.frames(20, 100, cornerDamage()); // far down first, so that rising shows
        // Seven equal frames settle the average on the case's idle time, so the eighth shows one
        // plain step. Falling cases start at 255 and lose at most 7 × 3 before it, well clear of
        // the limit of 16.
        world.frames(7, 32 - c.idle, cornerDamage());
        const std::int32_t before = world.policy->quality();
        world.frames(1, 32 - c.idle, cornerDamage());
        EXPECT_EQ(world.policy->quality() - before, c.step) << "idle " << c.idle;
    }
}

TEST(Vx2QualityPolicy, QualityRunsBetweenSixteenAnd255) {
    PolicyWorld world;
    world.frames(1, 40, cornerDamage());
    EXPECT_EQ(world.policy->quality(), 255) << "the first frame changes nothing";
    world.frames(1, 40, cornerDamage());
    EXPECT_EQ(world.policy->quality(), 253) << "idle -8 ms lowers by 2";
    // From 253 at 2 a frame, 119 frames reach 16; the rest show that it stops there.
    world.frames(200, 40, cornerDamage());
    EXPECT_EQ(world.policy->quality(), 16);
    world.frames(6, 22, cornerDamage());
    const std::int32_t before = world.policy->quality();
    world.frames(1, 22, cornerDamage());
    EXPECT_EQ(world.policy->quality(), before + 1) << "idle 10 ms raises by 1";
    world.frames(400, 22, cornerDamage());
    EXPECT_EQ(world.policy->quality(), 255);
}

TEST(Vx2QualityPolicy, TextContentKeepsEveryDrawAt128OrAbove) {
    PolicyWorld world;
    world.policy->setTextContent(true);
    // Idle -28 ms lowers by 33 / 5 = 6 a frame, which would end at 16 without the text floor.
    world.frames(200, 60, cornerDamage());
    EXPECT_EQ(world.policy->quality(), Vx2QualityPolicy::TextFloor);
    EXPECT_GE(world.policy->qualityFor(true), 128);
    EXPECT_GE(world.policy->qualityFor(false), 128);
    world.policy->setTextContent(false);
    world.frames(2, 60, cornerDamage());
    EXPECT_LT(world.policy->quality(), 128);
}

TEST(Vx2QualityPolicy, FullScreenContentAndYuvSurfacesAreCappedAt224) {
    PolicyWorld world;
    world.frames(2, 10, fullDamage());
    EXPECT_TRUE(world.policy->fullScreen());
    EXPECT_EQ(world.policy->quality(), 255);
    EXPECT_EQ(world.policy->qualityFor(true), Vx2QualityPolicy::NonRgbCap);
    world.frames(200, 60, fullDamage());
    EXPECT_EQ(world.policy->qualityFor(true), 16) << "full-screen RGB may drop to 16";
    EXPECT_EQ(world.policy->qualityFor(false), 16);

    // Another slow frame cannot raise the running quality from 16, so the 128 below comes from
    // qualityFor once the content is no longer full screen.
    world.frames(1, 60, cornerDamage());
    EXPECT_FALSE(world.policy->fullScreen());
    EXPECT_EQ(world.policy->qualityFor(true), 128) << "RGB outside full screen stays at 128";
    // Idle 31 ms raises by 39 / 10 = 3 a frame, enough to reach 255 and make the cap on other
    // surfaces visible.
    world.frames(400, 1, cornerDamage());
    EXPECT_EQ(world.policy->qualityFor(true), 255);
    EXPECT_EQ(world.policy->qualityFor(false), Vx2QualityPolicy::NonRgbCap);
}

TEST(Vx2QualityPolicy, AMaximumBelowSixteenDecidesEveryResult) {
    // The minimum lies above the maximum here, and the maximum wins, even though slow frames ask
    // for less.
    const sys::option::Composite group = qualityGroup(true, 16, 10, 30);
    PolicyWorld world(&group);
    world.frames(3, 100, fullDamage());
    EXPECT_EQ(world.policy->quality(), 10);
    EXPECT_EQ(world.policy->qualityFor(true), 10);
    EXPECT_EQ(world.policy->qualityFor(false), 10);
}
