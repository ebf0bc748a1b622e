/*
 * Checks which display modes the device-dependent filters keep, using sizes on both sides of each
 * limit, and then that each factory's product behaves like its filter. A filter sees only a timing
 * and a connector kind and answers whether the mode stays; the table pairs these with the expected
 * answer. The last test maps capability values to chip families.
 */
#include "core/device/device/ChipFamily.h"
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/ModeFilters.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

TEST(ModeFilters, RemoveOnlyTheModesTheirConnectorsCannotCarry) {
    struct Case {
        const char* what;
        const DeviceDependentModeFilter& filter;
        std::uint16_t width, height;
        std::uint32_t kind;
        bool kept;
    };
    const PassThroughFilter pass;
    const No4kHdmi no4k;
    const NoHdReady noHdReady;
    const TindleTileLimit tiles;
    // Partial tiles count as whole ones: 1080 lines need 68 rows, so 30 x 68 = 2040 tiles fit,
    // while 1153 lines need 73 rows and 32 x 73 = 2336 do not.
    const Case cases[] = {
        // Frames of 64 x 16 pixel tiles, at most 2304 of them.
        {"1920x1080 in 30 x 68 tiles", tiles, 1920, 1080, ConnectorKind::Hdmi, true},
        {"2048x1152 in 2304 tiles", tiles, 2048, 1152, ConnectorKind::Hdmi, true},
        {"2048x1153 in 32 x 73 tiles", tiles, 2048, 1153, ConnectorKind::Hdmi, false},
        {"2560x1440 in 40 x 90 tiles", tiles, 2560, 1440, ConnectorKind::DisplayPortExternal,
         false},
        {"HDMI at the limit", no4k, 2560, 1600, ConnectorKind::Hdmi, true},
        {"HDMI one line more", no4k, 2560, 1601, ConnectorKind::Hdmi, false},
        {"HDMI one pixel wider", no4k, 2561, 1440, ConnectorKind::Hdmi, false},
        {"4K on DisplayPort", no4k, 3840, 2160, ConnectorKind::DisplayPortExternal, true},
        {"1366x768 on VGA", noHdReady, 1366, 768, ConnectorKind::Vga, false},
        {"1366x768 on HDMI", noHdReady, 1366, 768, ConnectorKind::Hdmi, false},
        {"1366x767", noHdReady, 1366, 767, ConnectorKind::Hdmi, true},
        {"1360x768", noHdReady, 1360, 768, ConnectorKind::Hdmi, true},
        {"4K through", pass, 3840, 2160, ConnectorKind::Hdmi, true},
    };
    // The pixel clock is the same for every row, so only size and connector can change the answer.
    for (const Case& c : cases)
        EXPECT_EQ(c.filter.keep(testTiming(c.width, c.height, 100'000), c.kind), c.kept) << c.what;
}

TEST(ModeFilters, FactoriesMakeTheFilterOfTheirName) {
    const auto hdReady = testTiming(1366, 768, 85'500);
    EXPECT_TRUE(PassThroughFilterFactory().create()->keep(hdReady, 2));
    // The same timing that the pass-through filter keeps, so mixed-up factories would show.
    EXPECT_FALSE(NoHdReadyFactory().create()->keep(hdReady, 2));
    EXPECT_FALSE(No4kHdmiFactory().create()->keep(testTiming(3840, 2160, 594'000), 4));
    EXPECT_FALSE(TindleTileLimitFactory().create()->keep(testTiming(2560, 1440, 241'500), 2));
}

// Only the capabilities' three family bytes name a family.
TEST(ChipFamily, ComesFromTheCapabilitiesByte) {
    EXPECT_EQ(chipFamilyFromCapabilities(0), ChipFamily::Pexa);
    EXPECT_EQ(chipFamilyFromCapabilities(1), ChipFamily::Tindle);
    EXPECT_EQ(chipFamilyFromCapabilities(2), ChipFamily::Korren);
    // A value without a family gives an empty result, which callers must test for before using it.
    EXPECT_FALSE(chipFamilyFromCapabilities(3));
}

} // namespace vx::nazo::vx3::device::test
