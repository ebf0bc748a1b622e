/*
 * Checks how an output accepts or refuses video modes and what it passes between its user and its
 * protocol. OutputImplWorld puts a real OutputImpl on a fake protocol whose configuration the
 * tests change after construction; later answers follow those changes. Modes are judged at two
 * levels: isModeWithinLimits() looks at size, depth, clock range and filter, while
 * isModeSupported() also minds a restriction and the connector's extended clock. The last test
 * turns to DirectOutputInfoProvider, which puts its questions to a fake output.
 */
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/DirectOutputInfoProvider.h"
#include "core/device/topology/OutputImpl.h"
#include "core/sys/assert/AssertRecorder.h"
#include "tools/nazosim/SampleEdid.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::nazo::vx3::device::test {

namespace {

// Keeps the kinds in order of arrival, so a test can check the sequence as well as the number of
// events.
class OutputEventRecorder : public sys::EventTemplate<OutputStateChangedEvent>::Handler {
public:
    void handle(const sys::EventTemplate<OutputStateChangedEvent>::Source*,
                const OutputStateChangedEvent& event) override {
        kinds.push_back(event.kind);
    }
    std::vector<std::int32_t> kinds;
};

// An adapter whose ordinary clock ends at 165 MHz and whose SDM set reaches 300 MHz, both at 24
// bits per pixel, on an HDMI connector that takes 25 to 300 MHz.
struct OutputImplWorld {
    explicit OutputImplWorld(
        bool sdmCapable = true,
        std::unique_ptr<DeviceDependentModeFilter> filter = std::make_unique<PassThroughFilter>()) {
        // Despite its name this is the top of the ordinary clock range, not a lower bound: modes
        // above it need the extended clock. The connector's minPixelClock further down is a true
        // minimum.
        config.minPixelClock = 165'000'000;
        config.maxPixelClock = 300'000'000;
        config.featureA1 = config.featureB1 = true;
        config.sdmCapable = sdmCapable;
        config.maxWidth = 4096;
        config.maxHeight = 2160;
        // 8'294'400 pixels, less than the 8'847'360 of a 4096 by 2160 mode, so a mode can respect
        // both side limits and still be too large.
        config.maxPixels = 3840 * 2160;
        auto owned = std::make_unique<FakeOutputProtocol>();
        // Taken before ownership moves into the output. The pointer does not own the protocol and
        // is valid only as long as the output lives.
        protocol = owned.get();
        protocol->config.connectorKind = ConnectorKind::Hdmi;
        protocol->config.monitorPresence = MonitorPresence::Present;
        protocol->config.extendedClockSupported = true;
        protocol->config.minPixelClock = 25'000'000;
        protocol->config.maxPixelClock = 300'000'000;
        output = std::make_unique<OutputImpl>(config, std::move(owned), 1, std::move(filter));
    }

    DeviceConfig config;
    FakeOutputProtocol* protocol;
    std::unique_ptr<OutputImpl> output;
};

// Takes the clock in kHz, while the configurations above hold Hz: 165'000 here meets the limit of
// 165'000'000 exactly.
sys::VideoMode outputModeAt(std::uint32_t clockKHz, std::int32_t depth = 24,
                            std::uint16_t width = 1920, std::uint16_t height = 1080) {
    return sys::VideoMode(testTiming(width, height, clockKHz), depth);
}

} // namespace

TEST(Output, NeedsTheExtendedClockOnlyAboveTheOrdinaryLimit) {
    OutputImplWorld world;
    // The limit itself still belongs to the ordinary range; one kHz more needs the extended clock.
    EXPECT_FALSE(world.output->needsExtendedClock(outputModeAt(165'000)));
    EXPECT_TRUE(world.output->needsExtendedClock(outputModeAt(165'001)));
}

TEST(Output, JudgesModesBySizeDepthClockFilterAndConnector) {
    struct Case {
        const char* what;
        sys::VideoMode mode;
        bool withinLimits;
        bool supported;
    };
    // Most refused rows break one limit by the smallest step: 300'001 kHz against 300 MHz, 24'999
    // kHz against 25 MHz, width 4097 against 4096.
    const Case cases[] = {
        {"ordinary mode", outputModeAt(148'500), true, true},
        {"extended clock", outputModeAt(297'000), true, true},
        {"above the SDM set", outputModeAt(300'001), false, false},
        {"below the connector's lowest clock", outputModeAt(24'999), false, false},
        {"16 bits without its flag", outputModeAt(148'500, 16), false, false},
        {"too wide", outputModeAt(148'500, 24, 4097, 1080), false, false},
        {"too many pixels", outputModeAt(148'500, 24, 4096, 2160), false, false},
    };
    OutputImplWorld world;
    for (const Case& c : cases) {
        EXPECT_EQ(world.output->isModeWithinLimits(c.mode), c.withinLimits) << c.what;
        EXPECT_EQ(world.output->isModeSupported(c.mode), c.supported) << c.what;
    }
}

TEST(Output, WithoutTheSdmSetRefusesEveryExtendedClockModeAtTheLimits) {
    // Without the SDM set the ceiling drops to 165 MHz, although the connector itself would take
    // 300 MHz.
    OutputImplWorld world(false);
    EXPECT_FALSE(world.output->isModeWithinLimits(outputModeAt(165'001)));
    EXPECT_TRUE(world.output->isModeSupported(outputModeAt(165'000)));
}

TEST(Output, RestrictedOrWithoutExtendedClockRefusesModesAboveTheOrdinaryLimit) {
    OutputImplWorld world;
    world.output->setRestricted(true);
    EXPECT_TRUE(world.output->isRestricted());
    EXPECT_TRUE(world.output->isModeSupported(outputModeAt(165'000)));
    EXPECT_FALSE(world.output->isModeSupported(outputModeAt(165'001)));
    // The restriction does not touch the limits: the same mode is still within them, but no longer
    // supported.
    EXPECT_TRUE(world.output->isModeWithinLimits(outputModeAt(165'001)));

    world.output->setRestricted(false);
    // The restriction is lifted first, so the missing extended clock alone causes the refusal at
    // 200 MHz.
    world.protocol->config.extendedClockSupported = false;
    EXPECT_FALSE(world.output->isModeSupported(outputModeAt(200'000)));
}

TEST(Output, AppliesItsModeFilterForItsConnector) {
    OutputImplWorld world(true, std::make_unique<No4kHdmi>());
    EXPECT_TRUE(world.output->isModeWithinLimits(outputModeAt(268'500, 24, 2560, 1600)));
    // 2560 by 1601 is about 4.1 million pixels at 268.5 MHz, well inside the size and clock
    // limits, so the refusal comes from the filter. One line less passes.
    EXPECT_FALSE(world.output->isModeWithinLimits(outputModeAt(268'500, 24, 2560, 1601)));
    // The filter goes by the current connector kind: the mode just refused on HDMI passes on
    // external DisplayPort.
    world.protocol->config.connectorKind = ConnectorKind::DisplayPortExternal;
    EXPECT_TRUE(world.output->isModeWithinLimits(outputModeAt(268'500, 24, 2560, 1601)));
}

TEST(Output, ReportsAnUnknownDepthAndAcceptsNothingAtIt) {
    OutputImplWorld world;
    sys::assertion::AssertRecorder asserts;
    // Depths 32 and 8 are unknown to the output. Each query reports one assertion and answers
    // false, whichever of the two methods is asked.
    EXPECT_FALSE(world.output->isModeWithinLimits(outputModeAt(148'500, 32)));
    EXPECT_FALSE(world.output->isModeSupported(outputModeAt(148'500, 8)));
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(Output, AnswersFromTheConnectorsConfiguration) {
    OutputImplWorld world;
    world.protocol->config.monitorPresence = MonitorPresence::Unknown;
    world.protocol->config.priority = 7;
    world.protocol->config.statusFlag = true;
    // Unknown presence does not count as present; callers that care about the difference have to
    // ask isPresenceUnknown() too.
    EXPECT_FALSE(world.output->isMonitorPresent());
    EXPECT_TRUE(world.output->isPresenceUnknown());
    EXPECT_EQ(world.output->priority(), 7);
    EXPECT_EQ(world.output->statusFlag(), 1);
    EXPECT_EQ(world.output->outputType(), ConnectorKind::Hdmi);
    EXPECT_EQ(world.output->highestPixelClock(), 300'000'000u);
    EXPECT_EQ(world.output->id(), 1u);

    world.output->activate();
    world.output->deactivate();
    EXPECT_EQ(world.protocol->activations, (std::vector<bool>{true, false}));
    // One refresh follows from each of the two calls, so the configuration is brought up to date
    // after switching on as well as off.
    EXPECT_EQ(world.protocol->refreshes, 2);
    world.output->setOutputConfiguration(1);
    world.output->setOutputConfiguration(2);
    // The values arrive as given, 1 and 2; translating them for the adapter is the protocol's
    // work.
    EXPECT_EQ(world.protocol->configValues, (std::vector<std::uint32_t>{1, 2}));
    world.output->assignHead(255);
    EXPECT_EQ(world.protocol->assignments, (std::vector<std::uint8_t>{255}));
}

TEST(Output, RaisesRequestedModesAndPassesTheProtocolsEventsOn) {
    OutputImplWorld world;
    OutputEventRecorder recorder;
    // Declared last and so destroyed first, while the recorder and the output it connects both
    // still exist.
    sys::EventTemplate<OutputStateChangedEvent>::Listen listen(&recorder, world.output.get());
    EXPECT_FALSE(world.output->getRequestedMode().isValid());
    // A depth of 0 marks that no mode has been applied yet.
    EXPECT_EQ(world.output->getAppliedMode().bitsPerPixel, 0);

    world.output->setRequestedMode(outputModeAt(148'500));
    world.protocol->notify(OutputStateChangedEvent{0});
    // Kind 1 is raised by the output itself when a mode is requested; kind 0 comes from the
    // protocol and is passed on unchanged.
    EXPECT_EQ(recorder.kinds, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(world.output->getRequestedMode().pixelClock, 148'500u);

    world.output->setAppliedMode(outputModeAt(74'250, 16));
    EXPECT_EQ(world.output->getAppliedMode().bitsPerPixel, 16);
}

TEST(Output, OffersTheMonitorsTimingsThroughTheRules) {
    OutputImplWorld world;
    const auto bytes = nazosim::sampleEdid(0);
    world.protocol->edid = sys::Edid(bytes.data(), bytes.size());
    const OutputTimings offered = world.output->getVideoTimings();
    // Looks for one timing anywhere in the list, so the test does not depend on how many the rules
    // let through or in which order.
    EXPECT_TRUE(
        std::any_of(offered.timings.begin(), offered.timings.end(), [](const sys::VideoTiming& t) {
            return t.horizontal.active == 1920 && t.vertical.active == 1080;
        }));
}

TEST(DirectOutputInfoProvider, AsksItsOutputWithDepthsBelowNineAsEight) {
    FakeOutput output(0, ConnectorKind::DisplayPortExternal, MonitorPresence::Present);
    const DirectOutputInfoProvider provider(output);
    const auto timing = testTiming(1920, 1080, 148'500);
    // Eight is the floor: 0 and 1 are asked as 8, while 9 and 24 pass unchanged. The fake output
    // records the depth it was asked with, so the answers themselves are ignored.
    for (const auto& [given, asked] : {std::pair{0, 8}, {1, 8}, {8, 8}, {9, 9}, {24, 24}}) {
        provider.supportsMode(timing, given);
        EXPECT_EQ(output.askedDepth, asked) << given;
        provider.fitsLimits(timing, given);
        EXPECT_EQ(output.askedDepth, asked) << given;
    }
    EXPECT_TRUE(provider.isDisplayPortExternal());
    // The provider looks at the output's kind on each call, so the change shows at once; an
    // embedded DisplayPort does not count as external.
    output.kind = ConnectorKind::DisplayPortEmbedded;
    EXPECT_FALSE(provider.isDisplayPortExternal());
}

} // namespace vx::nazo::vx3::device::test
