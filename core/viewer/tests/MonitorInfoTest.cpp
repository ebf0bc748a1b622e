/*
 * Puts the monitor information on top of a fake control and a memory store, then compares the
 * modes, specs and mode sets that come out with the edids and timings that went in. A fixture test
 * sets the fake's edid answers, connector or state before it asks, since the answers are built
 * from them. The fake's call counter and its list of set modes show whether a request reached the
 * device or was met from what had been kept.
 */
#include "core/viewer/monitor/MonitorInfoCommon.h"
#include "core/viewer/monitor/MonitorSpecs.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

namespace vx::viewer::nazo {
namespace {

// Two of these edids differ in the serial number alone, so monitorEdid(1) and monitorEdid(2) stand
// for two monitors of one model.
sys::Edid monitorEdid(std::uint32_t serial) {
    sys::Edid edid;
    sys::makeEdid(
        edid,
        sys::MonitorSpec(sys::MonitorIdentity(0x04A3, 0x1234, "ACME", {}), 2020, 10, serial, ""),
        {{1920, 1080, 32, 60}}, {1920, 1080, 32, 60});
    return edid;
}

// Has the full 128 bytes of an EDID base block but starts with 1, 2, 3 where the standard puts its
// fixed header, so its content and not its length makes it invalid.
sys::Edid invalidEdid() {
    std::uint8_t bytes[128] = {1, 2, 3};
    return sys::Edid(bytes, 128);
}

class MonitorInfoTest : public ::testing::Test {
protected:
    MonitorInfoTest() {
        control.timings.offered = {sys::VideoTiming(640, 480, 60), sys::VideoTiming(1280, 1024, 60),
                                   sys::VideoTiming(1920, 1080, 60)};
    }
    std::shared_ptr<IMonitorInfo> make() {
        return createEdidExposingMonitorInfo(control, &settings, [](VideoModes&) {});
    }

    test::FakeNazoControl control;
    test::MemoryStore settings;
};

TEST(NoMonitorSpec, FoldsTheOutputNameIntoItsSerialNumber) {
    EXPECT_EQ(nameHash("AB"), 2083u);
    // The byte 0xE9 is hashed as a signed char: it is -23, which becomes 0xFFFFFFE9 in 32 unsigned
    // bits. An unsigned reading would give 0xE9 and change the serial number of such an output.
    EXPECT_EQ(nameHash("\xE9"), 0xFFFFFFE9u);
    const sys::MonitorSpec spec = noMonitorSpec("AB");
    EXPECT_EQ(spec.name, "No Monitor");
    EXPECT_EQ(spec.year, 1979);
    EXPECT_EQ(spec.week, 42);
    EXPECT_EQ(spec.serial, 2083u);
    EXPECT_EQ(spec.serialText, "AB");
    EXPECT_EQ(emptyMonitorSpec().year, 1990);
}

TEST_F(MonitorInfoTest, WithoutAValidEdidPrefersASizeByConnectorAndPresentsNoMonitor) {
    const struct {
        std::int32_t kind;
        sys::DisplayMode preferred;
    } cases[] = {
        {ConnectorInfo::DisplayPortExternal, {640, 480, 24, 60}},
        {ConnectorInfo::HDMI, {1280, 1024, 24, 60}},
    };
    for (const auto& c : cases) {
        control.connector.kind = c.kind;
        control.edidAnswers = {invalidEdid()};
        const auto capabilities = make()->capabilities();
        EXPECT_EQ(capabilities->preferredMode(), c.preferred) << c.kind;
        EXPECT_EQ(capabilities->monitorSpec().name, "No Monitor");
        EXPECT_EQ(capabilities->monitorSpec().serial, nameHash(control.name));
    }
}

TEST_F(MonitorInfoTest, HandsOutTheMonitorsEdidWithModesAtSixteenBitsFirst) {
    control.edidAnswers = {monitorEdid(1)};
    const auto info = make();
    EXPECT_EQ(info->monitorSpec().name, "ACME");
    const auto capabilities = info->capabilities();
    EXPECT_EQ(capabilities->edid().toHexText(), monitorEdid(1).toHexText());
    const sys::DisplayModes modes = capabilities->modes();
    // Three offered timings at two depths make six modes, the 16-bit block first and the 24-bit
    // block behind it.
    ASSERT_EQ(modes.size(), 6u);
    EXPECT_EQ(modes.front(), (sys::DisplayMode{640, 480, 16, 60}));
    EXPECT_EQ(modes.back(), (sys::DisplayMode{1920, 1080, 24, 60}));
    EXPECT_EQ(capabilities->preferredMode(), (sys::DisplayMode{1920, 1080, 24, 60}));
}

TEST_F(MonitorInfoTest, RebuildsModesAfterARefreshButNotAfterTheSameMonitorReturns) {
    control.edidAnswers = {monitorEdid(1)};
    const auto info = make();
    info->capabilities();
    EXPECT_EQ(control.timingListCalls, 1u);
    info->invalidate();
    info->capabilities();
    // The same edid is answered after the invalidation, so the mode list is kept and the timings
    // are not read a second time. A refresh drops the list even for the same monitor.
    EXPECT_EQ(control.timingListCalls, 1u);
    info->refresh();
    info->capabilities();
    EXPECT_EQ(control.timingListCalls, 2u);
}

TEST_F(MonitorInfoTest, FallsBackToVgaWhenTheOutputHasNoMonitor) {
    control.state = nazoState::NazoConnectedButMonitorDisconnected;
    const auto capabilities = make()->capabilities();
    EXPECT_EQ(capabilities->modes(), (sys::DisplayModes{{640, 480, 16, 60}}));
    EXPECT_EQ(capabilities->monitorSpec().name, "No Monitor");
}

TEST_F(MonitorInfoTest, ListsTheAdjustedModeOfAnActiveOverscanCompensation) {
    control.edidAnswers = {monitorEdid(1)};
    const auto info = make();
    // 1824x1026 is 95 percent of 1920x1080 in both directions. The list gains it at its end, first
    // at 32 and then at 16 bits.
    info->setOverscanCompensation(OverscanCompensation({1920, 1080, 32, 60}, {1824, 1026, 32, 60}));
    const sys::DisplayModes modes = info->capabilities()->modes();
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[modes.size() - 2], (sys::DisplayMode{1824, 1026, 32, 60}));
    EXPECT_EQ(modes.back(), (sys::DisplayMode{1824, 1026, 16, 60}));

    // Asking for the adjusted mode sets the original one.
    info->setMode({1824, 1026, 32, 60});
    ASSERT_EQ(control.modesSet.size(), 1u);
    EXPECT_EQ(control.modesSet[0].first.horizontal.active, 1920);
    EXPECT_EQ(control.modesSet[0].first.bitsPerPixel, 24);
}

TEST_F(MonitorInfoTest, SetsAModeAgainOnlyForAnotherMonitor) {
    control.edidAnswers = {monitorEdid(1)};
    const auto info = make();
    info->setMode({1280, 1024, 24, 60});
    info->setMode({1280, 1024, 24, 60});
    EXPECT_EQ(control.modesSet.size(), 1u);
    EXPECT_EQ(control.value, 1u);

    control.edidAnswers = {monitorEdid(2)};
    // The serial number went from 1 to 2, so after the refresh the mode counts as not yet set,
    // although its numbers are the same.
    info->refresh();
    info->setMode({1280, 1024, 24, 60});
    EXPECT_EQ(control.modesSet.size(), 2u);
    EXPECT_EQ(control.value, 2u);
}

TEST_F(MonitorInfoTest, TheRotatingKindTurnsItsModesWithAQuarterTurnOnly) {
    control.edidAnswers = {monitorEdid(1)};
    const auto info = createRotatingMonitorInfo(control, &settings, [](VideoModes&) {});
    info->rotate(sys::geometry::Rotation::Rotate90);
    EXPECT_EQ(info->capabilities()->modes().back(), (sys::DisplayMode{1080, 1920, 24, 60}));
    // A new rotation replaces the earlier one instead of adding to it: 90 and then 270 degrees
    // would otherwise make a full turn and give 1920x1080.
    info->rotate(sys::geometry::Rotation::Rotate270);
    EXPECT_EQ(info->capabilities()->modes().back(), (sys::DisplayMode{1080, 1920, 24, 60}));
    info->rotate(sys::geometry::Rotation::Rotate0);
    EXPECT_EQ(info->capabilities()->modes().back(), (sys::DisplayMode{1920, 1080, 24, 60}));
}

} // namespace
} // namespace vx::viewer::nazo
