/*
 * Checks how configured mode maps and the fallback rules shape a monitor's timings, with real
 * registry reads against a root private to each test. A case seeds map entries, then calls a rule
 * directly or runs the standard executor and compares the resulting modes. Two monitors serve as
 * input: one without an EDID, which falls back to the general maps, and a panel with a valid
 * identity, which reads the map of its product. Seeding has to come before the call, since the
 * rules read the configuration when they run.
 */
#include "core/monitor/modes/StandardVideoTimingRules.h"
#include "core/monitor/modes/VideoTimingRules.h"

#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/monitor/modes/SettingsModeMaps.h"
#include "core/sys/option/RegistryDataStore.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include "core/monitor/tests/EdidFixtures.h"
#include "core/monitor/tests/ModeLists.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

using test::modesOf;

namespace reg = os::registry;
using namespace rules;

// Stands in for an output that can show everything. As supportsMode returns true,
// reducedBlankingAlternativesRule adds nothing, and the filter results hold only what the two
// empty-list rules supply.
class FixedOutput : public OutputInfoProvider {
public:
    explicit FixedOutput(bool displayPortExternal) : displayPort_(displayPortExternal) {}
    bool supportsMode(const VideoTiming&, std::int32_t) const override { return true; }
    bool fitsLimits(const VideoTiming&, std::int32_t) const override { return true; }
    bool isDisplayPortExternal() const override { return displayPort_; }

private:
    bool displayPort_;
};

// Each case gets a registry of its own; entries are seeded on the machine side.
class ConfiguredModeRulesTest : public ::testing::Test {
protected:
    void seed(const std::string& path, const std::string& name, const std::string& text) {
        reg::Key key = nullptr;
        // A failed assertion here returns from seed only; the calling test carries on, though it
        // is marked as failed.
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "Software\\Vextrel\\NazoSettings\\" + path, reg::KeyAllAccess,
                                 false, key),
                  0u);
        // The size passed is that of the text without its terminating null.
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size()));
        reg::closeKey(key);
    }

    // Declared first, so the private root exists before the monitors are built and is removed
    // after they are gone.
    os::testing::ScopedSystemRoot root_;
    // A monitor without an EDID: no timings, no valid identity.
    const MonitorSpecExtractorFromEDID noEdid_{Edid()};
    const MonitorSpecExtractorFromEDID panel_{test::basePanel().build()};
};

TEST_F(ConfiguredModeRulesTest, EmptyMonitorGetsTheDefaultModesOrVgaOnDisplayPort) {
    const auto displayPort = makeStandardRuleExecutor(std::make_shared<FixedOutput>(true));
    // The single 640x480 timing also shows that the default modes stay out once the external
    // DisplayPort fallback has filled the list.
    const VideoTimings vga = displayPort->filter(noEdid_, {});
    ASSERT_EQ(vga.size(), 1u);
    EXPECT_EQ(vga[0].name, "640x480 @ 60Hz");

    const auto hdmi = makeStandardRuleExecutor(std::make_shared<FixedOutput>(false));
    const VideoTimings defaults = hdmi->filter(noEdid_, {});
    DisplayModes expected = defaultDisplayModes();
    // Clearing the depth makes modes that differed only in depth equal, which is why sortUnique
    // has to follow.
    for (DisplayMode& mode : expected)
        mode.bitsPerPixel = 0;
    DisplayModeList::sortUnique(expected);
    DisplayModes valid;
    // The rule returns only valid timings, so the expected list drops the default modes for which
    // this monitor gets no valid timing.
    for (const DisplayMode& mode : expected)
        if (Edid::timingForMode(mode, noEdid_, true).isValid())
            valid.push_back(mode);
    // Timings sort by clock within a size, so 75 Hz can come before 72 Hz: compare as modes.
    EXPECT_EQ(Edid::modesAtDepth(defaults, 0), valid);
    EXPECT_EQ(valid.size(), 19u);
}

TEST_F(ConfiguredModeRulesTest, DefaultModesMapRemovesOnlyExactModesAndAdds) {
    // The entry name holds the mode and the value says whether to add or remove it:
    // "1024x768x0@60" reads as width 1024, height 768, depth 0 and 60 Hz.
    seed("DefaultModes", "1024x768x0@60", "false");
    seed("DefaultModes", "1280x800", "false"); // refresh 0 matches no default
    seed("DefaultModes", "1280x960x0@60", "yes");
    seed("DefaultModes", "not a mode", "false");
    const DisplayModes modes = modesOf(defaultModesRule(noEdid_));
    EXPECT_FALSE(DisplayMode::isIn({1024, 768, 0, 60}, modes));
    EXPECT_TRUE(DisplayMode::isIn({800, 600, 0, 60}, modes));
    EXPECT_TRUE(DisplayMode::isIn({1280, 960, 0, 60}, modes));

    DisplayModes add;
    DisplayModes remove;
    option::RegistryDataStore store("NazoSettings", false);
    EXPECT_TRUE(readModeMap(store, "DefaultModes", add, remove));
    EXPECT_EQ(add, (DisplayModes{{1280, 960, 0, 60}}));
    // The two are 1024x768 at 60 Hz and 1280x800 with refresh 0; the name that is no mode lands in
    // neither list.
    EXPECT_EQ(remove.size(), 2u);
    DisplayModes none;
    EXPECT_FALSE(readModeMap(store, "Missing", none, none));
}

TEST_F(ConfiguredModeRulesTest, ExtraModesForMonitorsWithoutIdentity) {
    seed("ExtraModes", "SXGA", "true"); // refresh 0: no usable timing
    seed("ExtraModes", "1152x864x0@75", "true");
    seed("ExtraModes", "640x480x0@60", "false");
    // From these two timings the map removes 640x480 and adds 1152x864 at 75 Hz, while the SXGA
    // entry yields nothing, so two modes remain. The panel gets its two input timings back
    // unchanged.
    const VideoTimings input = {VideoTiming(640, 480, 60), VideoTiming(800, 600, 60)};
    EXPECT_EQ(modesOf(extraModesRule(noEdid_, input)),
              (DisplayModes{{800, 600, 0, 60}, {1152, 864, 0, 75}}));
    // A monitor with a valid identity does not read "ExtraModes".
    EXPECT_EQ(extraModesRule(panel_, input).size(), 2u);
}

TEST_F(ConfiguredModeRulesTest, MonitorModesAreKeyedByTheProductText) {
    seed("MonitorModes\\VXT1234", "1600x1200x0@60", "true");
    seed("MonitorModes\\VXT1234", "1024x768x0@60", "false");
    seed("MonitorModes\\OTH0001", "1400x1050x0@60", "true");
    const VideoTimings announced = panel_.timings();
    const DisplayModes modes = modesOf(extraModesRule(panel_, announced));
    EXPECT_TRUE(DisplayMode::isIn({1600, 1200, 0, 60}, modes));
    EXPECT_FALSE(DisplayMode::isIn({1024, 768, 0, 60}, modes));
    EXPECT_FALSE(DisplayMode::isIn({1400, 1050, 0, 60}, modes));
    // One mode came in and one went out, so the count matches the announced timings; the entry
    // seeded for the other product has no effect.
    EXPECT_EQ(modes.size(), announced.size());

    // The executor's generator list ends with the configured modes.
    const auto executor = makeStandardRuleExecutor(std::make_shared<FixedOutput>(false));
    const VideoTimings extra = executor->generate(panel_, announced);
    EXPECT_TRUE(DisplayMode::isIn({1600, 1200, 0, 60}, modesOf(extra)));
}

TEST_F(ConfiguredModeRulesTest, AProductTextThatIsNoSingleKeyNameIsMadeSafe) {
    // Letter code 28 is a backslash: "VX\1234" would name the subkey "1234" of "VX".
    const std::uint16_t maker = (22 << 10) | (24 << 5) | 28;
    // The maker code is 0x5B1C, so byte 8 receives 0x5B and byte 9 receives 0x1C, high byte first.
    const MonitorSpecExtractorFromEDID odd(
        test::EdidBuilder().byte(8, maker >> 8).byte(9, maker & 0xFF).build());
    ASSERT_EQ(odd.identity().productText(), "VX\\1234");
    // This nested key is the decoy: if the product text were used as a path, 1600x1200 would
    // appear. The rule has to read the "VX#1234" key, where the backslash is replaced.
    seed("MonitorModes\\VX\\1234", "1600x1200x0@60", "true");
    seed("MonitorModes\\VX#1234", "1400x1050x0@60", "true");
    const DisplayModes modes = modesOf(extraModesRule(odd, {}));
    // The input was empty, so the one mode found can only come from the configuration.
    EXPECT_EQ(modes, (DisplayModes{{1400, 1050, 0, 60}}));
}

} // namespace
} // namespace vx::sys
