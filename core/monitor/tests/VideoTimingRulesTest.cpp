/*
 * Runs the mode rules on small hand-made timing lists and compares the modes, counts or names that
 * come out. A rule takes a monitor description and a list and returns a new list; some rules also
 * ask the output what it can show, a part played here by a fake with fixed answers. The monitors
 * come from one base EDID, built once and shared by the tests. One test puts rules into the
 * executor and checks how filters and generators are combined there.
 */
#include "core/monitor/modes/VideoTimingRules.h"
#include "core/monitor/modes/VideoTimingRuleExecutor.h"

#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"

#include "core/monitor/tests/EdidFixtures.h"
#include "core/monitor/tests/ModeLists.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

using test::modesOf;

using namespace rules;

// The output as the rules see it.
class FakeOutput : public OutputInfoProvider {
public:
    FakeOutput(bool displayPortExternal, bool supportsEverything)
        : displayPort_(displayPortExternal), supports_(supportsEverything) {}

    // One constructor flag answers for each timing alike, so a test chooses between an output that
    // takes everything and one that refuses everything. The fields written here are mutable
    // because the interface method is const.
    bool supportsMode(const VideoTiming&, std::int32_t bitsPerPixel) const override {
        ++supportQuestions;
        lastDepth = bitsPerPixel;
        return supports_;
    }
    bool fitsLimits(const VideoTiming&, std::int32_t) const override { return supports_; }
    bool isDisplayPortExternal() const override { return displayPort_; }

    mutable int supportQuestions = 0;
    mutable std::int32_t lastDepth = 0;

private:
    bool displayPort_;
    bool supports_;
};

const MonitorSpecExtractorFromEDID& digitalMonitor() {
    static const MonitorSpecExtractorFromEDID monitor(test::basePanel().build());
    return monitor;
}

const MonitorSpecExtractorFromEDID& analogueMonitor() {
    // Byte 20 of an EDID describes the video input, and its top bit means digital. 0x0E has that
    // bit clear, so the same panel now reads as analogue.
    static const MonitorSpecExtractorFromEDID monitor(test::basePanel().byte(20, 0x0E).build());
    return monitor;
}

TEST(VideoTimingRules, FallbackToVgaOnlyForAnEmptyExternalDisplayPort) {
    const FakeOutput displayPort(true, true);
    const FakeOutput hdmi(false, true);
    const VideoTimings none;
    const VideoTimings result = fallbackVgaRule(digitalMonitor(), displayPort, none);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].name, "640x480 @ 60Hz");
    EXPECT_TRUE(fallbackVgaRule(digitalMonitor(), hdmi, none).empty());
    // A list that already holds a mode comes back as it was, even on the external DisplayPort.
    const VideoTimings one = {VideoTiming(1024, 768, 60)};
    EXPECT_EQ(fallbackVgaRule(digitalMonitor(), displayPort, one).size(), 1u);
    EXPECT_EQ(fallbackVgaRule(digitalMonitor(), displayPort, one)[0].name, "1024x768 @ 60Hz");
}

TEST(VideoTimingRules, ReducedBlankingAlternativeOncePerModeTheOutputCannotShow) {
    const VideoTiming wqxga(2560, 1600, 60);
    ASSERT_FALSE(wqxga.withinSingleLinkClock());
    VideoTiming flipped = wqxga;
    // Flipping the polarity gives a second, different timing of the same mode, 2560x1600 at 60 Hz.
    // The rule must still add one alternative for the two, so three timings become four.
    flipped.horizontal.syncNegative ^= 1;
    const VideoTimings input = {wqxga, VideoTiming(1024, 768, 60), flipped};

    const FakeOutput refusing(false, false);
    const VideoTimings result = reducedBlankingAlternativesRule(digitalMonitor(), refusing, input);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result.back().name, "2560x1600 @ 60Hz RB CVT");
    // The rule asks about support at 16 bits per pixel; the fake has kept the depth of the last
    // question.
    EXPECT_EQ(refusing.lastDepth, 16);

    const FakeOutput accepting(false, true);
    // Nothing is added when the output can show the modes, nor for an analogue monitor, even on an
    // output that refuses them.
    EXPECT_EQ(reducedBlankingAlternativesRule(digitalMonitor(), accepting, input).size(), 3u);
    EXPECT_EQ(reducedBlankingAlternativesRule(analogueMonitor(), refusing, input).size(), 3u);
}

TEST(VideoTimingRules, ExecutorRunsFiltersInTurnAndGeneratorsOnTheSameInput) {
    auto provider = std::make_shared<FakeOutput>(true, true);
    // The null entries check that the executor passes over missing rules in both lists.
    const VideoTimingRuleExecutor executor(
        {makeOutputDependentRuleWrapper(fallbackVgaRule, provider), nullptr,
         makeOutputIndependentRuleWrapper(dropInvalidRule)},
        {makeOutputIndependentRuleWrapper(uhdAt30Rule), nullptr,
         makeOutputIndependentRuleWrapper(
             [](const MonitorSpecExtractor&, const VideoTimings& timings) { return timings; })});
    // The first filter turns the empty list into one VGA timing because the provider is an
    // external DisplayPort; the second then gets that timing and keeps it as valid.
    const VideoTimings filtered = executor.filter(digitalMonitor(), {});
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].name, "640x480 @ 60Hz");

    VideoTiming invalid;
    // Of these four entries the filters drop the invalid one and the repeated 1024x768, which
    // leaves two. The generators keep the invalid one, so three different timings remain there.
    const VideoTimings input = {VideoTiming(1024, 768, 60), invalid, VideoTiming(800, 600, 60),
                                VideoTiming(1024, 768, 60)};
    EXPECT_EQ(modesOf(executor.filter(digitalMonitor(), input)),
              (DisplayModes{{800, 600, 0, 60}, {1024, 768, 0, 60}}));
    // The echo rule returns the input as it came; the executor sorts and makes it unique.
    EXPECT_EQ(executor.generate(digitalMonitor(), input).size(), 3u);
}

TEST(VideoTimingRules, ScaledModesForLargePanelsUnlessAnnounced) {
    const VideoTimings panel = {VideoTiming(1920, 1200, 60)};
    EXPECT_EQ(
        modesOf(scaledModes1920x1200Rule(digitalMonitor(), panel)),
        (DisplayModes{
            {1280, 800, 0, 60}, {1440, 900, 0, 60}, {1680, 1050, 0, 60}, {1920, 1080, 0, 60}}));
    // With 1920x1080 already in the list, the rule has three of its four modes left to add.
    const VideoTimings announced = {VideoTiming(1920, 1200, 60), VideoTiming(1920, 1080, 60)};
    EXPECT_EQ(scaledModes1920x1200Rule(digitalMonitor(), announced).size(), 3u);
    EXPECT_EQ(modesOf(scaledModes1680x1050Rule(digitalMonitor(), {VideoTiming(1680, 1050, 60)})),
              (DisplayModes{{1280, 800, 0, 60}, {1440, 900, 0, 60}}));
    // The 1680x1050 rule needs a timing of its own panel size; a 1920x1200 panel gets nothing from
    // it.
    EXPECT_TRUE(scaledModes1680x1050Rule(digitalMonitor(), panel).empty());
    // 1600x1200 at 75 Hz brings the 60 Hz mode with it, but a list that has the 60 Hz mode gains
    // nothing.
    EXPECT_EQ(modesOf(uxgaAt60Rule(digitalMonitor(), {VideoTiming::fromCvt({1600, 1200, 75, 0})})),
              (DisplayModes{{1600, 1200, 0, 60}}));
    EXPECT_TRUE(uxgaAt60Rule(digitalMonitor(), {VideoTiming(1600, 1200, 60)}).empty());
}

TEST(VideoTimingRules, LowerRatesWithReducedBlankingForVeryLargePanels) {
    struct Case {
        VideoTimings (*rule)(const MonitorSpecExtractor&, const VideoTimings&);
        std::int32_t width, height, rate;
    };
    const Case cases[] = {{qhdAt50Rule, 2560, 1440, 50},
                          {ultraWideAt50Rule, 3440, 1440, 50},
                          {uhdAt30Rule, 3840, 2160, 30}};
    for (const Case& c : cases) {
        // The list holds the large size at 60 Hz alone, so the rule has to supply the lower rate,
        // for example 3840x2160 at 30 Hz.
        const VideoTimings only60 = {VideoTiming::fromCvt({c.width, c.height, 60, 1})};
        const VideoTimings added = c.rule(digitalMonitor(), only60);
        ASSERT_EQ(added.size(), 1u) << c.width;
        EXPECT_EQ(added[0].toDisplayMode(0), (DisplayMode{c.width, c.height, 0, c.rate}));
        EXPECT_TRUE(added[0].isReducedBlanking());
        // Once the lower rate is listed the rule must return nothing, even though this timing was
        // not built with reduced blanking.
        const VideoTimings both = {only60[0], VideoTiming(c.width, c.height, c.rate)};
        EXPECT_TRUE(c.rule(digitalMonitor(), both).empty()) << c.width;
    }
}

TEST(VideoTimingRules, LargeWideModesNeedSizeAspectAndClock) {
    const VideoTimings qhd = {VideoTiming(2560, 1440, 60)};
    ASSERT_GE(qhd[0].pixelClockMHz(), 165.0);
    EXPECT_EQ(modesOf(largeWideModesRule(digitalMonitor(), qhd)),
              (DisplayModes{{1920, 1440, 0, 60}, {2048, 1152, 0, 60}}));
    // The three facts may come from different timings.
    const VideoTimings mixed = {VideoTiming::fromCvt({2560, 2048, 30, 1}),
                                VideoTiming(1920, 1080, 60), VideoTiming(1920, 1200, 60)};
    EXPECT_EQ(largeWideModesRule(digitalMonitor(), mixed).size(), 2u);
    EXPECT_TRUE(largeWideModesRule(digitalMonitor(), {VideoTiming(1920, 1200, 60)}).empty());
}

TEST(VideoTimingRules, InvalidTimingsAreReplacedDroppedAndModesMadeUnique) {
    VideoTiming broken(1920, 1200, 60);
    // A VIC above 127 makes the timing invalid but leaves its size intact, so a new timing can be
    // built for 1920x1200. The cleared one has no size to build from.
    broken.vic = 200;
    VideoTiming empty;
    empty.clear();
    const VideoTimings input = {broken, empty, VideoTiming(1024, 768, 60)};
    const VideoTimings replaced = replaceInvalidRule(digitalMonitor(), input);
    ASSERT_EQ(replaced.size(), 4u);
    EXPECT_EQ(replaced.back().name, "1920x1200 @ 60Hz RB CVT");
    EXPECT_EQ(modesOf(dropInvalidRule(digitalMonitor(), input)),
              (DisplayModes{{1024, 768, 0, 60}}));

    // The reduced-blanking timing comes first in the input, yet the VIC 4 timing of the same mode
    // is the one kept. The result is also sorted by size, which puts 1024x768 at index 0.
    const VideoTimings doubled = {VideoTiming::fromCvt({1280, 720, 60, 1}),
                                  VideoTiming(1280, 720, 60), VideoTiming(1024, 768, 60)};
    const VideoTimings unique = uniqueByModeRule(digitalMonitor(), doubled);
    ASSERT_EQ(unique.size(), 2u);
    EXPECT_EQ(unique[1].name, "1280x720 @ 60Hz VIC 4");
}

} // namespace
} // namespace vx::sys
