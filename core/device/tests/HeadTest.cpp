/*
 * Checks what a head does with its picture stream, its attached output and its protocol, and what
 * the two null variants answer in place of real hardware. HeadImplWorld gives a head a fake
 * transport and a fake protocol that notes each mode sent, so a test can compare what reached the
 * output with what reached the adapter. The usual order is to attach an output, set a mode, then
 * detach by attaching null.
 */
#include "core/device/tests/TopologyDoubles.h"
#include "core/device/topology/HeadFactory.h"
#include "core/device/topology/HeadImpl.h"
#include "core/device/topology/NullHead.h"
#include "core/device/topology/NullHeadControl.h"
#include "core/transport/OutStreamWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::device::test {

namespace {

// The transport and the list of sent modes are declared before the head because the head's
// constructor uses both.
struct HeadImplWorld {
    explicit HeadImplWorld(std::uint32_t id = 0)
        : head(transport, std::make_unique<FakeHeadProtocol>(sent), id),
          output(3, ConnectorKind::Hdmi, MonitorPresence::Present) {}

    FakeTransport transport;
    std::vector<SentMode> sent;
    HeadImpl head;
    FakeOutput output;
};

const sys::VideoMode ordinaryHeadMode(testTiming(1920, 1080, 148'500), 24);
const sys::VideoMode extendedHeadMode(testTiming(3840, 2160, 297'000), 24);

} // namespace

// Heads 0 and 1 use the stream of their own number; from head 2 on it is the number plus 6, so 2
// gives 8 and 7 gives 13. The constructor opens that stream, so an unknown head or a refused
// stream makes construction fail.
TEST(Head, MapsHeadNumbersToTheirStreams) {
    const std::uint8_t streams[] = {0, 1, 8, 9, 10, 11, 12, 13};
    for (std::uint32_t head = 0; head < 8; ++head)
        EXPECT_EQ(headStreamId(head), streams[head]);
    try {
        headStreamId(8);
        FAIL() << "head 8 has no stream";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown head id");
    }
    FakeTransport transport;
    std::vector<SentMode> sent;
    HeadImpl third(transport, std::make_unique<FakeHeadProtocol>(sent), 2);
    EXPECT_EQ(transport.opened, (std::vector<std::uint8_t>{8}));
    EXPECT_THROW(HeadImpl(transport, std::make_unique<FakeHeadProtocol>(sent), 8),
                 std::runtime_error);
    transport.refusesStreams = true;
    EXPECT_THROW(HeadImpl(transport, std::make_unique<FakeHeadProtocol>(sent), 1),
                 std::runtime_error)
        << "a head without its picture stream";
}

TEST(Head, OnlyHeadZeroSendsAModeThatNeedsTheExtendedClock) {
    HeadImplWorld second(1);
    second.head.attachOutput(&second.output);
    // The output is told about the requested mode even though head 1 cannot send it. The mode is
    // neither sent nor applied, and the head remains usable: the ordinary mode goes through next.
    second.head.setMode(extendedHeadMode);
    EXPECT_EQ(second.output.requested.pixelClock, extendedHeadMode.pixelClock);
    EXPECT_FALSE(second.output.applied.isValid());
    EXPECT_TRUE(second.sent.empty());
    second.head.setMode(ordinaryHeadMode);
    ASSERT_EQ(second.sent.size(), 1u);
    EXPECT_EQ(second.sent[0].flags, 0x400);
    EXPECT_EQ(second.sent[0].dmaFormat, 2);
    EXPECT_EQ(second.output.applied.pixelClock, ordinaryHeadMode.pixelClock);

    HeadImplWorld first(0);
    first.head.attachOutput(&first.output);
    first.head.setMode(extendedHeadMode);
    ASSERT_EQ(first.sent.size(), 1u);
    // The extended clock adds 0x80 to the 0x400 of an ordinary mode.
    EXPECT_EQ(first.sent[0].flags, 0x480);
    EXPECT_EQ(first.head.getCurrentMode().pixelClock, extendedHeadMode.pixelClock);
    EXPECT_EQ(first.head.getOutputMode().pixelClock, extendedHeadMode.pixelClock);
}

TEST(Head, DetachingTakesTheModeAwayButOnlyFromAnAttachedOutput) {
    HeadImplWorld world;
    // Nothing is attached yet, so there is no mode to clear and nothing is sent. The same call
    // further down does send a clearing message, flags 0x8000, as an output is attached by then.
    world.head.attachOutput(nullptr);
    EXPECT_TRUE(world.sent.empty());
    world.head.attachOutput(&world.output);
    world.head.setMode(ordinaryHeadMode);
    world.head.attachOutput(nullptr);
    ASSERT_EQ(world.sent.size(), 2u);
    EXPECT_EQ(world.sent[1].flags, 0x8000);
    EXPECT_FALSE(world.head.getCurrentMode().isValid());
}

TEST(Head, WithoutAnOutputReportsNothingButKeepsItsLastMode) {
    HeadImplWorld world;
    world.head.attachOutput(&world.output);
    EXPECT_TRUE(world.head.isMonitorConnected());
    EXPECT_EQ(world.head.getOutputStatus(), (OutputStatus{ConnectorKind::Hdmi, 0}));
    EXPECT_EQ(world.head.outputMaxPixelClock(), world.output.clock);
    world.head.setMode(ordinaryHeadMode);
    world.head.attachOutput(nullptr);
    // Sent after detaching, this mode goes nowhere. The two messages counted at the end are the
    // first mode and the clearing one caused by the detach.
    world.head.setMode(ordinaryHeadMode);

    EXPECT_FALSE(world.head.isMonitorConnected());
    EXPECT_EQ(world.head.getOutputStatus(), OutputStatus{});
    EXPECT_FALSE(world.head.isModeSupported(ordinaryHeadMode));
    EXPECT_FALSE(world.head.isModeWithinLimits(ordinaryHeadMode));
    EXPECT_FALSE(world.head.isOutputRestricted());
    EXPECT_EQ(world.head.outputMaxPixelClock(), 0u);
    EXPECT_EQ(world.head.getOutputMode().bitsPerPixel, 0);
    sys::Edid edid;
    EXPECT_FALSE(world.head.readEdid(edid));
    EXPECT_EQ(world.sent.size(), 2u) << "a mode without an output is not sent";
}

TEST(Head, KeepsItsLayoutInItsProtocol) {
    HeadImplWorld world;
    const PageLayoutParameters layout(3, 16'777'216, 0, 0);
    // The head is asked for its layout afterwards and has to return equal values, which are held
    // by the protocol it was built with.
    world.head.setLayout(layout);
    EXPECT_TRUE(world.head.layout().equals(layout));
    EXPECT_EQ(world.head.id(), 0u);
}

// The null head has a valid current mode but no valid output mode, and it also accepts the 297 MHz
// mode that a real head 1 does not send. It hands out the very writer it was given, so the writer
// must outlive it.
TEST(NullHead, IsAConnected1080pMonitorThatTakesEveryMode) {
    FakeTransport transport;
    auto writer = transport::makeOutStreamWriter(transport.createOutStream(0));
    NullHead head(*writer);
    EXPECT_TRUE(head.isMonitorConnected());
    const sys::VideoMode mode = head.getCurrentMode();
    EXPECT_EQ(mode.horizontal.active, 1920);
    EXPECT_EQ(mode.vertical.active, 1080);
    EXPECT_EQ(mode.refreshRate(), 60);
    EXPECT_EQ(mode.bitsPerPixel, 24);
    EXPECT_TRUE(head.isModeSupported(extendedHeadMode));
    EXPECT_TRUE(head.layout().equals(PageLayoutParameters(3, 16'777'216, 0, 0)));
    EXPECT_EQ(&head.streamWriter(), writer.get());
    EXPECT_FALSE(head.getOutputMode().isValid());
}

TEST(NullHeadControl, RefusesEverythingAndHasNoMode) {
    NullHeadControl control;
    sys::Edid edid;
    std::uint8_t byte = 0;
    // The calls are joined by "or", so a single true fails the check and the calls after it are
    // not made.
    EXPECT_FALSE(control.isMonitorConnected() || control.readEdid(edid) ||
                 control.isModeSupported(ordinaryHeadMode) || control.setBlanking(true) ||
                 control.setOutputConfiguration(1) || control.read(&byte, 1) ||
                 control.write(&byte, 1));
    EXPECT_EQ(control.getOutputStatus(), OutputStatus{});
    EXPECT_EQ(control.getCurrentMode().bitsPerPixel, 0);
    EXPECT_FALSE(control.getOutputMode().isValid());
}

} // namespace vx::nazo::vx3::device::test
