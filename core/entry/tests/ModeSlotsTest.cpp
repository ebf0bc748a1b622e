// The slots that answer mode lists without a display: the parsed monitor description and the
// built-in defaults.
#include "core/entry/tests/EntryFixture.h"
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "tools/vxhost/SampleMonitor.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vx::tk::test {
namespace {

using ModeSlots = EntryTest;

// The sample monitor's EDID with its established timings cleared: its one timing is the
// detailed 1920x1080 at 60 Hz.
std::vector<std::uint8_t> oneTimingEdid() {
    std::vector<std::uint8_t> edid = host::sampleMonitorEdid();
    edid[35] = 0;
    edid[36] = 0;
    const unsigned sum = std::accumulate(edid.begin(), edid.end() - 1, 0u);
    // Makes all 128 bytes add up to a multiple of 256 again after the two bytes were cleared. A
    // sum of 1000 leaves 232, so the byte becomes 24 and the total 1024. The outer remainder turns
    // 256 into 0 when the sum is already a multiple.
    edid[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return edid;
}

TEST_F(ModeSlots, ADescriptionWithOneTimingGivesItOncePerDepth) {
    const auto modes = host_.parseEdid(oneTimingEdid());
    // One timing at two depths gives 2 modes; the unchanged sample's four timings give 8 below.
    ASSERT_EQ(modes.size(), 2u);
    for (const auto& mode : modes) {
        EXPECT_EQ(mode.width, 1920u);
        EXPECT_EQ(mode.height, 1080u);
        EXPECT_EQ(mode.refresh, 60u);
    }
    EXPECT_EQ(host_.parseEdid(host::sampleMonitorEdid()).size(), 8u) << "four timings";
}

TEST_F(ModeSlots, DescriptionsOutsideTheirLengthsAreRefusedWithNoModes) {
    // 127 and 1025 lie just outside the accepted 128 to 1024 bytes. The count starts at 55, so a
    // refusal has to write the 0 itself.
    for (const std::size_t length : {0u, 1u, 127u, 1025u, 4096u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes = oneTimingEdid();
        bytes.resize(length);
        std::uint32_t count = 55;
        entry().ddiParseEdid(static_cast<std::uint32_t>(length), bytes.data(), &count, nullptr);
        EXPECT_EQ(count, 0u);
    }
    std::uint32_t count = 55;
    entry().ddiParseEdid(128, nullptr, &count, nullptr);
    EXPECT_EQ(count, 0u);
    // Five lengths and the null pointer, one error line each.
    EXPECT_EQ(sys::test::linesWith("ERROR", "is refused").size(), 6u);
    std::vector<std::uint8_t> longest = oneTimingEdid();
    // The added bytes are zeros and contribute no mode, so the count stays at 2.
    longest.resize(1024);
    EXPECT_EQ(host_.parseEdid(longest).size(), 2u) << "1024 bytes are taken";
}

TEST_F(ModeSlots, DefaultModesAreCountedThenFilledUpToTheGivenCount) {
    const sys::DisplayModes defaults = sys::defaultDisplayModes();
    const auto all = host_.defaultModes();
    ASSERT_EQ(all.size(), defaults.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].width, static_cast<std::uint32_t>(defaults[i].width));
        EXPECT_EQ(all[i].height, static_cast<std::uint32_t>(defaults[i].height));
        EXPECT_EQ(all[i].refresh, static_cast<std::uint32_t>(defaults[i].refresh));
    }
    // One entry more than the count passed in: the fourth must stay zero, which shows that filling
    // stops at 3 although more defaults exist.
    std::vector<_MUXCOREDDI_MODE> three(4, _MUXCOREDDI_MODE{0, 0, 0});
    std::uint32_t count = 3;
    entry().ddiGetDefaultModes(&count, three.data());
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(three[2].width, all[2].width);
    EXPECT_EQ(three[3].width, 0u);
}

} // namespace
} // namespace vx::tk::test
