/*
 * Runs whole devices of three families against a simulated adapter. DeviceWorld builds the device;
 * the simulated adapter records the requests it gets and lets a test plug and unplug monitors, and
 * the world's event log holds what the device raises. Checks look at both ends: what the adapter
 * was told and which events came out. takeMonitors() hands over the monitor events gathered since
 * its last call, while stateCount() keeps adding up. Plug events arrive in their own time, hence
 * the eventually() waits before an assignment is applied.
 */
#include "core/device/device/DeviceMemory.h"
#include "core/device/tests/DeviceWorld.h"
#include "tools/nazosim/SampleEdid.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

namespace {

using MonitorEvents = std::vector<std::array<std::int32_t, 3>>;

// Matches the full triple anywhere in the list, so the order of events and extra ones do not
// matter. In the expectations here the second number is the head and, for AttachedOrDetached, the
// third is 0 when a monitor arrives and 1 when it leaves.
bool hasMonitorEvent(const MonitorEvents& events, std::array<std::int32_t, 3> wanted) {
    return std::find(events.begin(), events.end(), wanted) != events.end();
}

// Changes just these three values; the outputs stay those of the default adapter. The tests pair
// chip 0 with Pexa, 1 with TindleCommon and 2 with Korren.
nazosim::AdapterDescription adapterWithMemory(std::uint8_t heads, std::uint32_t memory,
                                              std::uint8_t chip) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.headCount = heads;
    description.memorySize = memory;
    description.chipFamily = chip;
    return description;
}

} // namespace

TEST(Vx3Device, BuildsOneHeadPerHeadAndOneOutputPerOutputOfTheAdapter) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    ASSERT_EQ(device->headCount(), 2);
    EXPECT_EQ(device->outputs().size(), 2u);
    EXPECT_EQ(device->head(0).id(), 0u);
    EXPECT_EQ(device->head(1).id(), 1u);
    EXPECT_EQ(device->name(), DeviceWorld::Name);
    // The units were divided among the heads.
    EXPECT_EQ(world.simulated.requestCount(MessageId::NazoConfiguration), 2u);
    // No assignment yet: no head has an output.
    const std::unique_ptr<OutputAssignment> assignment = device->outputAssignment();
    EXPECT_EQ(assignment->outputOf(0), OutputAssignment::None);
    // Building alone attaches nothing: until an assignment is applied no head has a monitor to
    // announce.
    device->announceMonitors();
    EXPECT_TRUE(world.events.takeMonitors().empty());
}

TEST(Vx3Device, AConfigurationWithoutHeadsBuildsADeviceWithoutHeads) {
    for (DeviceClass kind : {DeviceClass::Pexa, DeviceClass::TindleCommon}) {
        DeviceWorld world(adapterWithMemory(0, 256u << 20, kind == DeviceClass::Pexa ? 0 : 1));
        std::shared_ptr<Vx3Device> device;
        ASSERT_NO_THROW(device = world.build(kind));
        EXPECT_EQ(device->headCount(), 0);
        // Both calls must cope with an empty set of heads and raise nothing.
        device->reapplyOutputAssignment();
        device->announceMonitors();
        EXPECT_TRUE(world.events.takeMonitors().empty());
    }
}

TEST(Vx3Device, MonitorsPluggedAndUnpluggedBecomeHeadEvents) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);

    // The monitor on output 0 gets head 0; its first EDID is only recorded.
    device->reapplyOutputAssignment();
    MonitorEvents events = world.events.takeMonitors();
    EXPECT_TRUE(hasMonitorEvent(events, {MonitorChangedKind::AttachedOrDetached, 0, 0}));
    EXPECT_FALSE(hasMonitorEvent(events, {MonitorChangedKind::MonitorChanged, 0, 0}));
    EXPECT_EQ(device->outputAssignment()->outputOf(0), 0);
    EXPECT_EQ(world.simulated.adapter.output(0).head, 0);
    // Announcing repeats the present state: one event for head 0 and none for head 1, which has no
    // monitor.
    device->announceMonitors();
    EXPECT_EQ(world.events.takeMonitors(), (MonitorEvents{{0, 0, 0}}));

    // A second monitor: the adapter's plug event is a device state change; the next
    // application gives head 1 to it.
    world.simulated.adapter.plug(1, nazosim::sampleEdid(0));
    // The plug event reaches the device asynchronously; an assignment applied before it arrived
    // could still go by the old state.
    ASSERT_TRUE(eventually(
        [&] { return world.events.stateCount(DeviceStateKind::OutputPlugChanged) >= 1; }));
    device->reapplyOutputAssignment();
    events = world.events.takeMonitors();
    EXPECT_TRUE(hasMonitorEvent(events, {MonitorChangedKind::AttachedOrDetached, 1, 0}));
    // Head 0 keeps its monitor and must not report a detachment.
    EXPECT_FALSE(hasMonitorEvent(events, {MonitorChangedKind::AttachedOrDetached, 0, 1}));
    EXPECT_EQ(device->outputAssignment()->outputOf(1), 1);

    // The first monitor leaves: its head reports the detachment.
    world.simulated.adapter.unplug(0);
    // Counted from the start of the test, so the unplugging is the second change.
    ASSERT_TRUE(eventually(
        [&] { return world.events.stateCount(DeviceStateKind::OutputPlugChanged) >= 2; }));
    device->reapplyOutputAssignment();
    events = world.events.takeMonitors();
    EXPECT_TRUE(hasMonitorEvent(events, {MonitorChangedKind::AttachedOrDetached, 0, 1}));
    EXPECT_EQ(device->outputAssignment()->outputOf(0), OutputAssignment::None);
}

TEST(Vx3Device, ReapplyingTheSameAssignmentRaisesOnlyChangedClocks) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    device->reapplyOutputAssignment();
    // Empties the list, so that what follows shows the second application alone.
    world.events.takeMonitors();
    const std::size_t assignmentsBefore =
        world.simulated.requestCount(MessageId::SetOutputAssignment);

    // The same assignment with the values just read: nothing changed, nothing is raised or sent.
    device->reapplyOutputAssignment();
    EXPECT_TRUE(world.events.takeMonitors().empty());
    EXPECT_EQ(world.simulated.requestCount(MessageId::SetOutputAssignment), assignmentsBefore);

    // The same assignment with a clock the caller believes different: only kind 3.
    device->applyOutputAssignment(device->outputAssignment(),
                                  std::make_unique<std::vector<std::int32_t>>(2, 1));
    // The vector passed above holds two clocks of 1, one per head, not the pair 2 and 1. Head 0's
    // real clock differs from 1 and is reported; head 1 has no output and stays silent.
    EXPECT_EQ(world.events.takeMonitors(),
              (MonitorEvents{{MonitorChangedKind::PixelClockChanged, 0, 0}}));
}

TEST(Vx3Device, ADifferentMonitorOnTheSameOutputIsAMonitorChange) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    device->reapplyOutputAssignment();
    world.events.takeMonitors();
    // Another monitor on output 0 (one extension block more): the same head stays, its EDID
    // differs.
    world.simulated.adapter.plug(0, nazosim::sampleEdid(1));
    ASSERT_TRUE(eventually(
        [&] { return world.events.stateCount(DeviceStateKind::OutputPlugChanged) >= 1; }));
    device->reapplyOutputAssignment();
    EXPECT_TRUE(
        hasMonitorEvent(world.events.takeMonitors(), {MonitorChangedKind::MonitorChanged, 0, 0}));
}

TEST(Vx3Device, TransportErrorsBecomeDeviceStateChanges) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    // The cast selects the transport's source for this event type, so that the notify() of that
    // base is called.
    static_cast<sys::EventTemplate<transport::TransportErrorEvent>::Source&>(*world.transport)
        .notify(transport::TransportErrorEvent{});
    // Read without waiting: the event must have been passed on by the time notify() returns.
    EXPECT_EQ(world.events.stateCount(DeviceStateKind::TransportError), 1u);
    EXPECT_EQ(world.events.stateCount(DeviceStateKind::OutputPlugChanged), 0u);
}

TEST(Vx3Device, RequestedModesOfAnOutputBecomeDeviceStateChanges) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    // No assignment has been applied, so output 1 serves no head; the request is reported all the
    // same, even for an empty mode.
    device->outputs()[1]->setRequestedMode(sys::VideoMode{});
    EXPECT_EQ(world.events.stateCount(DeviceStateKind::OutputModeRequested), 1u);
}

TEST(Vx3Device, EveryFamilyBuildsAWholeEncoderSetUpForEachHead) {
    for (DeviceClass kind : {DeviceClass::Pexa, DeviceClass::TindleCommon, DeviceClass::Korren}) {
        DeviceWorld world;
        std::shared_ptr<Vx3Device> device = world.build(kind);
        for (std::uint8_t head = 0; head < device->headCount(); ++head) {
            // No option group is given, so the set-up must be complete without one.
            std::unique_ptr<HeadEncoderSetup> setup = device->createHeadEncoderSetup(head, nullptr);
            ASSERT_NE(setup, nullptr);
            EXPECT_NE(setup->videoStreamStrategy, nullptr);
            EXPECT_NE(setup->tileRenderer, nullptr);
            EXPECT_NE(setup->qualityPolicy, nullptr);
        }
        EXPECT_EQ(world.simulated.asserts.count(), 0u);
    }
}

TEST(Vx3Device, ABadHeadIndexIsAnAssertionFailureAndFallsBackToHeadZero) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
    // The device has heads 0 and 1. Index 7 is reported once and answered with head 0 instead of
    // reaching past the list.
    EXPECT_EQ(device->head(7).id(), 0u);
    EXPECT_EQ(world.simulated.asserts.count(), 1u);
}

TEST(ChipDevice, RefusesAnAdapterWithTooLittleMemoryForItsHeads) {
    struct Case {
        DeviceClass kind;
        std::uint8_t chip;
        std::uint8_t heads;
        std::uint32_t memory;
        bool accepted;
    };
    // Limits are met exactly or missed by one byte. Pexa needs 23,187,456 bytes per head,
    // 46,374,912 for two. Korren needs 79,626,240 per head for one or two heads but 26,542,080 per
    // head for three or four, so three heads need no more than one: 79,626,240. TindleCommon takes
    // two heads with 1,048,576 bytes.
    const Case cases[] = {
        {DeviceClass::Pexa, 0, 2, 2 * 23'187'456u, true},
        {DeviceClass::Pexa, 0, 2, 2 * 23'187'456u - 1, false},
        {DeviceClass::Korren, 2, 1, 79'626'240u, true},
        {DeviceClass::Korren, 2, 2, 2 * 79'626'240u - 1, false},
        {DeviceClass::Korren, 2, 3, 3 * 26'542'080u, true},
        {DeviceClass::Korren, 2, 4, 4 * 26'542'080u - 1, false},
        {DeviceClass::TindleCommon, 1, 2, 1u << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.heads} << " heads, " << c.memory << " bytes");
        DeviceWorld world(adapterWithMemory(c.heads, c.memory, c.chip));
        if (c.accepted) {
            EXPECT_NO_THROW(world.build(c.kind));
            continue;
        }
        try {
            world.build(c.kind);
            // Reached only if build() did not throw; an exception of another type passes the
            // handler and fails the test by itself.
            ADD_FAILURE() << "accepted";
        } catch (const InsufficientDeviceMemoryException& refusal) {
            // The refused rows are all Pexa or Korren, so two families are enough here. For the
            // second row the message must name 46374911 bytes as the memory present.
            const std::uint64_t minimum = minimumDeviceMemory(
                c.kind == DeviceClass::Pexa ? ChipFamily::Pexa : ChipFamily::Korren, c.heads);
            EXPECT_EQ(std::string(refusal.what()), std::string("Device USB_0000_1 has only ") +
                                                       std::to_string(c.memory) +
                                                       " bytes of memory. Minimum required is " +
                                                       std::to_string(minimum) + " bytes");
        }
        // Everything built before the refusal was released: the channel has no subscriber left.
        EXPECT_EQ(world.simulated.asserts.count(), 0u);
    }
}

TEST(ChipDevice, KorrenBuildsEveryReportedHeadGroupAndOthersExactlyOne) {
    {
        DeviceWorld world;
        world.config.headGroupCount = 3;
        world.build(DeviceClass::Korren);
        // One question per reported group, in ascending order.
        EXPECT_EQ(world.askedGroups, (std::vector<std::uint8_t>{0, 1, 2}));
    }
    {
        // An adapter that reports no groups still gets one: its heads must be assignable.
        DeviceWorld world;
        world.config.headGroupCount = 0;
        world.build(DeviceClass::Korren)->reapplyOutputAssignment();
        EXPECT_EQ(world.askedGroups, (std::vector<std::uint8_t>{0}));
        EXPECT_EQ(world.simulated.asserts.count(), 0u);
    }
    for (DeviceClass kind : {DeviceClass::Pexa, DeviceClass::TindleCommon}) {
        DeviceWorld world;
        world.config.headGroupCount = 3;
        world.build(kind);
        // The reported 3 has no effect on these families: group 0 is the only one asked for.
        EXPECT_EQ(world.askedGroups, (std::vector<std::uint8_t>{0}));
    }
}

TEST(ChipDevice, KorrenSwitchesTheOldOutputOffBeforeTheNewOneOn) {
    // A single head forces the move: output 1 can be served only when output 0 gives the head up.
    nazosim::AdapterDescription description = adapterWithMemory(1, 256u << 20, 2);
    DeviceWorld world(description);
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Korren);
    device->reapplyOutputAssignment();
    ASSERT_EQ(device->outputAssignment()->outputOf(0), 0);
    EXPECT_TRUE(device->outputAssignment()->isActive(0));

    world.simulated.adapter.unplug(0);
    world.simulated.adapter.plug(1, nazosim::sampleEdid(0));
    // Unplugging and plugging are two changes; both must be in before the new assignment is worked
    // out, or output 0 could still look occupied.
    ASSERT_TRUE(eventually(
        [&] { return world.events.stateCount(DeviceStateKind::OutputPlugChanged) >= 2; }));
    // Marks the end of the earlier traffic, so the requests of the first assignment are not
    // counted.
    const std::size_t before = world.simulated.adapter.requests().size();
    device->reapplyOutputAssignment();
    ASSERT_EQ(device->outputAssignment()->outputOf(0), 1);

    std::vector<std::pair<std::uint8_t, std::uint8_t>> switched;
    const auto requests = world.simulated.adapter.requests();
    for (std::size_t i = before; i < requests.size(); ++i)
        if (messageIdOf(requests[i]) == MessageId::SetOutputActive)
            switched.emplace_back(requests[i][HeaderSize], requests[i][HeaderSize + 1]);
    // Pairs of output and on value in sending order: output 0 goes off, then output 1 on. The
    // reverse order fails the comparison.
    EXPECT_EQ(switched, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0, 0}, {1, 1}}));
    EXPECT_FALSE(device->outputAssignment()->isActive(0));
    EXPECT_TRUE(device->outputAssignment()->isActive(1));

    // Released, the adapter's active outputs are switched off.
    device = nullptr;
    // A shared_ptr destroys its object with the last owner, so the test's own pointer is dropped
    // first.
    world.release();
    EXPECT_FALSE(world.simulated.adapter.output(1).active);
}

TEST(ChipDevice, KorrenIsNeverSelectivelySuspended) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Korren);
    device->setSuspendCondition(true);
    device->trySelectiveSuspend();
    EXPECT_FALSE(device->isSuspended());
    // Clearing the condition reports false, in keeping with a device that was not suspended.
    EXPECT_FALSE(device->setSuspendCondition(false));
}

// The USB link cannot switch selective suspend: quieting the adapter's channel would only cut the
// host off from an adapter that never suspends.
TEST(ChipDevice, AnAdapterWhoseLinkCannotSwitchSuspendIsNeverSuspended) {
    for (DeviceClass kind : {DeviceClass::Pexa, DeviceClass::TindleCommon}) {
        DeviceWorld world;
        std::shared_ptr<Vx3Device> device = world.build(kind);
        device->setSuspendCondition(true);
        device->trySelectiveSuspend();
        EXPECT_FALSE(device->isSuspended());
    }
}

TEST(ChipDevice, PexaEcoModeChangesTheAdapterOrReportsThatItCannot) {
    struct Case {
        std::uint8_t connector;
        bool ecoSupported;
        bool on;
        bool accepted;
    };
    const Case cases[] = {
        {ConnectorKind::DirectlyAttached, true, true, true},
        {ConnectorKind::DirectlyAttached, true, false, true},
        {ConnectorKind::DirectlyAttached, false, true, false},
        // Switching off needs no eco-mode query, but still the panel.
        {ConnectorKind::Hdmi, true, false, false},
        {ConnectorKind::Hdmi, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "connector " << int{c.connector} << ", eco "
                                        << c.ecoSupported << ", on " << c.on);
        nazosim::AdapterDescription description = adapterWithMemory(2, 256u << 20, 0);
        description.outputs[0].connectorKind = c.connector;
        description.ecoSupported = c.ecoSupported;
        DeviceWorld world(description);
        std::shared_ptr<Vx3Device> device = world.build(DeviceClass::Pexa);
        // Taken after the build, so queries made while building do not count.
        const std::size_t queries = world.simulated.requestCount(MessageId::GetEcoMode);
        EXPECT_EQ(device->setEcoMode(c.on), c.accepted);
        // One query per attempt to switch on, even on an Hdmi output, and none to switch off.
        EXPECT_EQ(world.simulated.requestCount(MessageId::GetEcoMode) - queries, c.on ? 1u : 0u);
        // Accepted means the adapter was told; refused means it was not.
        EXPECT_EQ(world.simulated.requestCount(MessageId::SetEcoMode), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(world.simulated.lastRequest(MessageId::SetEcoMode).at(HeaderSize),
                      c.on ? 1 : 0);
        }
    }
}

TEST(ChipDevice, OnlyPexaHasTheFamilyFlagAndOnlyPexaEverAcceptsEcoMode) {
    for (DeviceClass kind : {DeviceClass::TindleCommon, DeviceClass::Korren}) {
        nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
        // A directly attached panel is what Pexa accepts, so the refusals below come from the
        // family and not from the connector.
        description.outputs[0].connectorKind = ConnectorKind::DirectlyAttached;
        DeviceWorld world(description);
        std::shared_ptr<Vx3Device> device = world.build(kind);
        EXPECT_FALSE(device->familyFlag());
        EXPECT_FALSE(device->setEcoMode(true));
        EXPECT_EQ(world.simulated.requestCount(MessageId::SetEcoMode), 0u);
    }
    DeviceWorld world;
    EXPECT_TRUE(world.build(DeviceClass::Pexa)->familyFlag());
}

TEST(ChipDevice, TindleCyclesThePanelPowerOfHeadZero) {
    DeviceWorld world;
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::TindleCommon);
    device->reapplyOutputAssignment();
    EXPECT_TRUE(device->cyclePanelPower());
    EXPECT_EQ(world.simulated.adapter.head(0).blanking, 1);
    // Level 0 is the end state after the two SetPowerSaving requests counted below, while blanking
    // stays at 1.
    EXPECT_EQ(world.simulated.adapter.head(0).powerSaving, 0);
    EXPECT_EQ(world.simulated.requestCount(MessageId::SetPowerSaving), 2u);

    DeviceWorld pexa;
    EXPECT_FALSE(pexa.build(DeviceClass::Pexa)->cyclePanelPower());
}

} // namespace vx::nazo::vx3::device::test
