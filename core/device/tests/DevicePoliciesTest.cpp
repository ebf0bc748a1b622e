#include "core/device/device/NazoSelectiveSuspender.h"
#include "core/device/device/VideoDetector.h"
#include "core/device/device/Vx3PageLayoutPolicy.h"
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/NullHead.h"
#include "core/sys/tests/TickClocks.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/transport/OutStreamWriter.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device {

struct Pexa4kPageLayoutPolicyTestAccess {
    static const PageLayoutParameters& sharedLayout(const Pexa4kPageLayoutPolicy& object) {
        return object.shared_;
    }
    static const PageLayoutParameters& singleLayout(const Pexa4kPageLayoutPolicy& object) {
        return object.single_;
    }
};

} // namespace vx::nazo::vx3::device

namespace vx::nazo::vx3::device::test {

namespace {

// Milliseconds as ticks, moved by the test.
class SteppedClock : public sys::test::MillisecondTicks {
public:
    std::int64_t now() const override { return ticks; }
    void sleep(std::int32_t) const override {}
    std::int64_t ticks = 1'000'000;
};

class FixedCoverage : public DamageCoverage {
public:
    explicit FixedCoverage(bool covers) : covers_(covers) {}
    bool coversCentralBands(std::int32_t percent) const override {
        return percent == 90 && covers_;
    }

private:
    bool covers_;
};

struct DetectorWorld {
    // Observes one frame 16 ms after the last.
    void frame(bool covering, std::int64_t gap = 16) {
        clock.ticks += gap;
        detector.observe(clock.ticks, FixedCoverage(covering));
    }
    SteppedClock clock;
    VideoDetector detector{clock};
};

} // namespace

TEST(VideoDetector, NeedsThirtyFramesOfWhichTwentyThreeCoverACentralBand) {
    DetectorWorld world;
    for (int i = 0; i < 29; ++i)
        world.frame(true);
    EXPECT_FALSE(world.detector.isVideo());
    world.frame(true);
    EXPECT_TRUE(world.detector.isVideo());
    for (int i = 0; i < 7; ++i)
        world.frame(false);
    EXPECT_TRUE(world.detector.isVideo()) << "23 of the last 30";
    world.frame(false);
    EXPECT_FALSE(world.detector.isVideo()) << "22 of the last 30";
}

TEST(VideoDetector, APauseOfMoreThan300MillisecondsStartsAgain) {
    DetectorWorld world;
    for (int i = 0; i < 30; ++i)
        world.frame(true);
    world.frame(true, 300);
    EXPECT_TRUE(world.detector.isVideo()) << "exactly 300 ms keeps the history";
    world.frame(true, 301);
    EXPECT_FALSE(world.detector.isVideo());
    for (int i = 0; i < 29; ++i)
        world.frame(true);
    EXPECT_TRUE(world.detector.isVideo());
}

namespace {

class RecordingSwitch : public SelectiveSuspendSwitch {
public:
    bool canSwitch() const override { return true; }
    void setSelectiveSuspend(bool on) override { switches.push_back(on); }
    std::uint8_t queryDeviceState() override {
        ++queries;
        return 1;
    }
    std::vector<bool> switches;
    int queries = 0;
};

class RecordingChannel : public ManagementProtocolIo {
public:
    void buildRequest(std::uint16_t, std::uint16_t, Message&) override {}
    std::uint16_t sendAndWait(const Message&, Message&) override { return 240; }
    void subscribe(std::uint16_t, Callback*) override {}
    void unsubscribe(std::uint16_t, Callback*) override {}
    void setSuspended(bool value) override { suspended = value; }
    void beginTeardown() override {}
    bool suspended = false;
};

class RecordingTrace : public FirmwareTraceLogger {
public:
    void fetchTraceMessages() override {}
    void setEnabled(bool on) override { enabled = on; }
    bool enabled = true;
};

struct SuspendWorld {
    RecordingChannel channel;
    RecordingTrace trace;
    RecordingSwitch usb;
    NazoSelectiveSuspenderImpl suspender{channel, trace, usb};
};

} // namespace

TEST(SelectiveSuspender, SuspendsOnUpdateAndWakesAtOnceWhenBlocked) {
    SuspendWorld world;
    world.suspender.setHeadsInUse(true);
    EXPECT_FALSE(world.suspender.update()) << "no condition, a head in use";
    EXPECT_FALSE(world.suspender.setSuspendCondition(true));
    EXPECT_TRUE(world.suspender.update());
    EXPECT_TRUE(world.suspender.isSuspended());
    EXPECT_TRUE(world.channel.suspended);
    EXPECT_FALSE(world.trace.enabled);
    EXPECT_EQ(world.usb.switches, (std::vector<bool>{true}));
    EXPECT_TRUE(world.suspender.queryDeviceState());

    EXPECT_FALSE(world.suspender.setSuspendBlocked(true));
    EXPECT_FALSE(world.suspender.isSuspended());
    EXPECT_FALSE(world.channel.suspended);
    EXPECT_TRUE(world.trace.enabled);
    EXPECT_EQ(world.usb.switches, (std::vector<bool>{true, false}));
    EXPECT_FALSE(world.suspender.update()) << "stays awake while blocked";
    EXPECT_FALSE(world.suspender.queryDeviceState());
}

TEST(SelectiveSuspender, NoHeadInUseAllowsSuspendAndUnblocks) {
    SuspendWorld world;
    world.suspender.setSuspendBlocked(true);
    world.suspender.setHeadsInUse(false);
    EXPECT_TRUE(world.suspender.update());
    world.suspender.setSuspendCondition(false);
    EXPECT_TRUE(world.suspender.isSuspended()) << "no heads in use still allows it";
    world.suspender.setHeadsInUse(true);
    EXPECT_FALSE(world.suspender.update());
    EXPECT_FALSE(world.suspender.isSuspended());
}

TEST(SelectiveSuspender, SwitchedOffInTheSettingsEveryDeviceGetsTheNullOne) {
    sys::test::setMachineValue("Core", "USBSelectiveSuspend", "no");
    SuspendWorld world;
    auto suspender = NazoSelectiveSuspenderFactory().create(world.channel, world.trace, world.usb);
    sys::test::removeMachineValue("Core", "USBSelectiveSuspend");
    suspender->setHeadsInUse(false);
    EXPECT_FALSE(suspender->update());
    EXPECT_FALSE(suspender->isSuspended());
    EXPECT_TRUE(world.usb.switches.empty());
}

TEST(SelectiveSuspender, NullSuspenderNeverSuspends) {
    NullNazoSelectiveSuspender suspender;
    suspender.setHeadsInUse(false);
    EXPECT_FALSE(suspender.setSuspendCondition(true));
    EXPECT_FALSE(suspender.update());
    EXPECT_FALSE(suspender.isSuspended());
}

namespace {

class RecordingHead : public NullHead {
public:
    RecordingHead(transport::Writer& writer, std::uint32_t number, PageLayoutParameters start)
        : NullHead(writer), number_(number), layout_(start) {}
    std::uint32_t id() const override { return number_; }
    PageLayoutParameters layout() override { return layout_; }

private:
    std::uint32_t number_;
    PageLayoutParameters layout_;
};

struct PexaWorld {
    explicit PexaWorld(std::uint8_t headCount, std::uint32_t memory = 268'435'456) {
        config.headCount = headCount;
        config.memorySize = memory;
        config.maxPixels = 3840 * 2160;
        writer = transport::makeOutStreamWriter(transport.createOutStream(0));
    }
    std::unique_ptr<Vx3PageLayoutPolicy> policy() {
        return Vx3PageLayoutPolicyFactory(ChipFamily::Pexa)
            .create("USB_PEXA", heads, outputs, config,
                    [this](const MonitorChangedEvent& event) { events.push_back(event); });
    }
    void addHead(const PageLayoutParameters& start) {
        heads.push_back(std::make_unique<RecordingHead>(
            *writer, static_cast<std::uint32_t>(heads.size()), start));
    }
    FakeOutput& addOutput(std::uint16_t width, std::uint16_t height) {
        auto output = std::make_shared<FakeOutput>(static_cast<std::uint32_t>(outputs.size()),
                                                   ConnectorKind::Hdmi, MonitorPresence::Present);
        output->offered.timings = {testTiming(width, height, 148'500)};
        outputs.push_back(output);
        return *output;
    }

    DeviceConfig config;
    FakeTransport transport;
    std::unique_ptr<transport::Writer> writer;
    HeadList heads;
    OutputList outputs;
    std::vector<MonitorChangedEvent> events;
};

} // namespace

TEST(PageLayoutPolicy, FactoryChoosesByFamilyAndPixelLimit) {
    DeviceConfig config;
    config.headCount = 2;
    config.memorySize = 100'000'000;
    HeadList heads;
    OutputList outputs;
    const auto make = [&](ChipFamily family, std::uint32_t maxPixels) {
        config.maxPixels = maxPixels;
        return Vx3PageLayoutPolicyFactory(family).create("d", heads, outputs, config, {});
    };
    EXPECT_NE(dynamic_cast<Pexa4kPageLayoutPolicy*>(make(ChipFamily::Pexa, 8'294'400).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Vx3GenericPageLayoutPolicy*>(make(ChipFamily::Pexa, 8'294'399).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<Vx3GenericPageLayoutPolicy*>(make(ChipFamily::Tindle, 9'000'000).get()),
              nullptr);
    auto korren = make(ChipFamily::Korren, 9'000'000);
    EXPECT_TRUE(korren->headLayout(1).equals(PageLayoutParameters(3, 134'217'728, 4096, 16384)));
    const auto generic = make(ChipFamily::Tindle, 0);
    EXPECT_EQ(generic->headLayout(1).pageSize, 16'666'624u);
    EXPECT_EQ(generic->headLayout(1).pageCount, 3u);
    config.headCount = 0;
    EXPECT_EQ(make(ChipFamily::Tindle, 0)->headLayout(0).pageCount, 0u);
}

TEST(PageLayoutPolicy, PexaSharedAndSingleLayoutsClampTheirPages) {
    struct Case {
        std::uint32_t memory;
        std::uint8_t heads;
        std::uint32_t shared, single;
    };
    const Case cases[] = {
        {100'000'000, 2, 16'666'624, 16'777'216},
        {268'435'456, 3, 16'777'216, 33'554'432},
        {268'435'456, 2, 33'554'432, 33'554'432},
    };
    for (const Case& c : cases) {
        PexaWorld world(c.heads, c.memory);
        auto policy = world.policy();
        auto* pexa = dynamic_cast<Pexa4kPageLayoutPolicy*>(policy.get());
        ASSERT_NE(pexa, nullptr);
        EXPECT_EQ(Pexa4kPageLayoutPolicyTestAccess::sharedLayout(*pexa).pageSize, c.shared)
            << c.memory << " / " << int(c.heads);
        EXPECT_EQ(Pexa4kPageLayoutPolicyTestAccess::singleLayout(*pexa).pageSize, c.single)
            << c.memory << " / " << int(c.heads);
    }
}

TEST(PageLayoutPolicy, ALone4kHeadGetsTheWholeMemoryUntilASecondHeadComes) {
    PexaWorld world(3);
    const PageLayoutParameters shared(3, 3, 268'435'456, 0, 0);
    const PageLayoutParameters single(1, 3, 268'435'456, 0, 0);
    world.addHead(shared);
    world.addHead(shared);
    world.addOutput(3840, 2160);
    FakeOutput& second = world.addOutput(1920, 1080);
    second.presence = MonitorPresence::NoMonitor;
    auto policy = world.policy();
    EXPECT_TRUE(policy->headLayout(0).equals(single));
    EXPECT_TRUE(policy->headLayout(1).equals(shared));

    OutputAssignment alone(0, 2, 0, 2);
    alone.allocateHead(0, true);
    policy->assignmentChanged(alone);
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.events[0].kind, MonitorChangedKind::LayoutChanged);
    EXPECT_EQ(world.events[0].id.toString(), "USB_PEXA^0");
    EXPECT_TRUE(world.events[0].layout.equals(single));
    EXPECT_FALSE(world.events[0].reset);

    world.heads[0] = std::make_unique<RecordingHead>(*world.writer, 0, single);
    second.presence = MonitorPresence::Present;
    OutputAssignment both = alone;
    both.allocateHead(1, true);
    policy->assignmentChanged(both);
    ASSERT_EQ(world.events.size(), 2u);
    EXPECT_TRUE(world.events[1].layout.equals(shared));
    EXPECT_TRUE(world.events[1].reset);
    EXPECT_TRUE(policy->headLayout(0).equals(shared));
}

TEST(PageLayoutPolicy, WithTwoHeadsBothLayoutsAreEqualAndNothingChanges) {
    PexaWorld world(2);
    const PageLayoutParameters layout(2, 3, 268'435'456, 0, 0);
    world.addHead(layout);
    world.addOutput(3840, 2160);
    auto policy = world.policy();
    OutputAssignment alone(0, 2, 0, 1);
    alone.allocateHead(0, true);
    policy->assignmentChanged(alone);
    EXPECT_TRUE(world.events.empty());
}

} // namespace vx::nazo::vx3::device::test
