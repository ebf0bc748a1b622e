// The fixture EDIDs through parse, dump and synthesis: what a monitor announces must survive
// being described again by an EDID this system makes.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// modeCount is the number of distinct modes at one colour depth, so two timings that give the same
// mode count once.
struct Fixture {
    const char* name;
    Edid edid;
    std::size_t modeCount;
};

// Six modes come from the base block. The CEA block adds three (1280x720, 720x480 and the
// 3840x2160 of HDMI VIC 1), since its 1920x1080 and 1280x1024 repeat base modes. The DisplayID
// block adds 2560x1440 to the six, which makes seven.
std::vector<Fixture> fixtures() {
    return {
        {"base block", test::basePanel().build(), 6},
        {"CEA-861 with HDMI", test::basePanel().extension(test::ceaBlockWithHdmi()).build(), 9},
        {"DisplayID", test::basePanel().revision(4).extension(test::displayIdBlock()).build(), 7},
    };
}

TEST(EdidRoundTrip, FixturesParseDumpAndSynthesiseToTheSameModes) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        const MonitorSpecExtractorFromEDID monitor(fixture.edid);
        ASSERT_TRUE(monitor.isValid());
        const VideoTimings timings = monitor.timings();
        const DisplayModes modes = Edid::modesAtDepth(timings, 24);
        EXPECT_EQ(modes.size(), fixture.modeCount);
        for (const VideoTiming& timing : timings)
            EXPECT_TRUE(timing.isValid()) << timing.name;

        // Every mode the dump lists as accepted is one the parser offers.
        const std::string dump = monitor.dumpText();
        // The mode lines are searched from this heading on, so a mode mentioned earlier in the
        // dump cannot satisfy the check.
        const std::size_t table = dump.find("\nDisplay Modes\n=============\n");
        ASSERT_NE(table, std::string::npos);
        EXPECT_EQ(dump.find("rejected"), std::string::npos);
        for (const DisplayMode& mode : modes) {
            if (mode.width == 3840)
                continue; // HDMI VICs are named in the vendor block text, not in the table
            // The line feeds on both sides make this a match of a whole line, not of a part of a
            // longer one.
            EXPECT_NE(dump.find("\n" + DisplayMode::toString(mode) + "\n", table),
                      std::string::npos)
                << DisplayMode::toString(mode);
        }

        const VideoTiming preferred = monitor.preferredTiming();
        // Drops whatever parsing and dumping recorded, so that the count below belongs to makeEdid
        // alone.
        asserts.clear();
        Edid made;
        makeEdid(made, monitor.monitorSpec(), modes, preferred.toDisplayMode(24));
        EXPECT_EQ(asserts.count(), 0u);
        const MonitorSpecExtractorFromEDID again(made);
        EXPECT_TRUE(again.isValid());
        EXPECT_EQ(again.monitorName(), monitor.monitorName());
        EXPECT_EQ(again.serialText(), monitor.serialText());
        EXPECT_EQ(again.identity().productText(), monitor.identity().productText());
        EXPECT_EQ(again.preferredTiming().toDisplayMode(24), preferred.toDisplayMode(24));
        // modesAtDepth returns a sorted list without duplicates, so this comparison does not
        // depend on where in the EDID makeEdid stored a mode.
        EXPECT_EQ(Edid::modesAtDepth(again.timings(), 24), modes);
        EXPECT_EQ(again.dumpText().find("rejected"), std::string::npos);
        Edid fromText;
        ASSERT_TRUE(fromText.fromHexText(made.toHexText()));
        EXPECT_EQ(fromText.bytes(), made.bytes());
    }
}

TEST(EdidRoundTrip, ModesNoDescriptorCanCarryAreLeftOutNotTruncated) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    Edid made;
    const MonitorSpec spec(MonitorIdentity(test::vxtManufacturer, 1, "Big", {"Big"}), 2020, 1, 1,
                           "");
    // 7:4 and 256:135 have no code; the first needs a clock above 655.35 MHz, the second more
    // than 4095 pixels.
    makeEdid(made, spec, {{3800, 2200, 0, 60}, {4096, 2160, 0, 30}, {1280, 1024, 0, 60}}, {});
    EXPECT_EQ(asserts.count(), 0u);
    // An extension block is still made, but its byte 2, the count of detailed timings, stays 0:
    // neither of the two large modes was written.
    ASSERT_EQ(made.length(), 256u);
    EXPECT_EQ(made.bytes()[128 + 2], 0);
    // The mode went in with depth 0 and comes back with 24, because an EDID stores no depth per
    // mode and modesAtDepth fills in the one asked for.
    EXPECT_EQ(Edid::modesAtDepth(MonitorSpecExtractorFromEDID(made).timings(), 24),
              (DisplayModes{{1280, 1024, 24, 60}}));
}

} // namespace
} // namespace vx::sys
