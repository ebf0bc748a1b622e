/*
 * Tests how a device answers property requests and panel button presses. Requests are published
 * through the world's registrar, the queue is run, and the answers are read from the collected
 * reports. Presses start in the simulated adapter and arrive on another thread, so those tests
 * wait for an effect before they check anything. What the panel holds must be seeded before the
 * device is built, because the device reads it then.
 */
#include "core/device/tests/DeviceWorld.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

namespace {

// The Tindle panel is addressed with this suffix; the Pexa and Korren tests below send panel
// requests to the bare adapter name.
const std::string PanelTarget = std::string(DeviceWorld::Name) + "^0";

// The payload is the property and then its value, four bytes each, low byte first: property 2 with
// value 30 becomes 02 00 00 00 1E 00 00 00. A failed ASSERT_EQ leaves only this helper, so the
// calling code carries on with the failure recorded.
void seedPanelProperty(SimulatedChannel& simulated, std::uint32_t property, std::uint32_t value) {
    std::vector<std::uint8_t> payload(8, 0);
    for (int i = 0; i < 4; ++i) {
        payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(property >> (8 * i));
        payload[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    Message reply;
    ASSERT_EQ(sendRequest(*simulated.channel, MessageId::SetPanelProperty, payload, reply), 0);
}

sys::properties::AdapterPropertyEvent propertyRequest(const std::string& target, std::uint32_t kind,
                                                      std::int32_t value = 0) {
    sys::properties::AdapterPropertyEvent event;
    event.adapter = target;
    event.property = kind;
    event.value = value;
    return event;
}

// The button {code, state} at the end of a values report.
std::pair<std::int32_t, std::int32_t>
reportedButton(const sys::properties::NazoPropertyEvent& report) {
    // With fewer than two entries the index is out of range, even after size - 2 wraps around, and
    // at() throws instead of reading past the content.
    const std::size_t size = report.content.size();
    return {report.content.at(size - 2), report.content.at(size - 1)};
}

// A panel adapter whose panel answers for properties 0 and 2 only.
struct PanelWorld : DeviceWorld {
    PanelWorld() : DeviceWorld(description()) {
        // Seeding has to come before build, which reads each property once; a value set later over
        // the channel would not be in what the device read.
        seedPanelProperty(simulated, 0, 70);
        seedPanelProperty(simulated, 2, 30);
        build(DeviceClass::Tindle);
    }
    // Kept apart from the constructor so that a test can describe the same adapter in a plain
    // DeviceWorld and change the registrar before it builds the device.
    static nazosim::AdapterDescription description() {
        nazosim::AdapterDescription adapter = nazosim::defaultAdapterDescription();
        adapter.chipFamily = 1;
        adapter.outputs[0].connectorKind = ConnectorKind::DisplayPortEmbedded;
        return adapter;
    }
};

} // namespace

TEST(PanelProperties, ReportsOnlyThePropertiesThePanelAnswered) {
    PanelWorld world;
    world.registrar.publish(propertyRequest(PanelTarget, PanelPropertyRequest::QuerySupported));
    world.registrar.publish(propertyRequest(PanelTarget, PanelPropertyRequest::QueryValues));
    world.queue.runAll();
    const auto masks = world.reports.of(PanelPropertyReport::SupportedMask);
    ASSERT_EQ(masks.size(), 1u);
    // The mask has one bit per property: bits 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(masks[0].value, 5u);
    EXPECT_EQ(masks[0].adapter, PanelTarget);
    const auto values = world.reports.of(PanelPropertyReport::Values);
    ASSERT_EQ(values.size(), 1u);
    // A values report holds one entry per property, with 0 for those the panel did not answer,
    // followed by a button code and state. Both of these are 0 here because no button was pressed.
    std::vector<std::int32_t> expected(Vx3PanelProperties::PropertyCount, 0);
    expected[0] = 70;
    expected[2] = 30;
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(values[0].content, expected);
}

TEST(PanelProperties, AWriteIsReportedWithTheNewValue) {
    PanelWorld world;
    world.registrar.publish(propertyRequest(PanelTarget, PanelPropertyRequest::SetProperty0, 40));
    world.queue.runAll();
    // Seeding sent the same kind of message, so only the last one is the write under test. Its
    // value begins four bytes after the property, and 40 fits in the low byte.
    const Message sent = world.simulated.lastRequest(MessageId::SetPanelProperty);
    ASSERT_EQ(sent.size(), HeaderSize + 8);
    EXPECT_EQ(sent[HeaderSize], 0);
    EXPECT_EQ(sent[HeaderSize + 4], 40);
    const auto values = world.reports.of(PanelPropertyReport::Values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].content[0], 40);
}

TEST(PanelProperties, ButtonPressesAreReportedInOrderWithoutAskingThePanelAgain) {
    PanelWorld world;
    // Counted before any press, as the baseline for the last check. Building asks for every
    // property, including those the panel does not answer.
    const std::size_t reads = world.simulated.requestCount(MessageId::GetPanelProperty);
    EXPECT_EQ(reads, Vx3PanelProperties::PropertyCount);
    ASSERT_TRUE(world.simulated.adapter.buttonEventsEnabled());
    for (std::uint8_t code : {1, 2, 3})
        world.simulated.adapter.pressButton(code, 1);
    ASSERT_TRUE(
        world.runUntil([&] { return world.reports.of(PanelPropertyReport::Values).size() == 3; }));
    const auto values = world.reports.of(PanelPropertyReport::Values);
    EXPECT_EQ(reportedButton(values[0]), std::make_pair(1, 1));
    EXPECT_EQ(reportedButton(values[1]), std::make_pair(2, 1));
    EXPECT_EQ(reportedButton(values[2]), std::make_pair(3, 1));
    // The button report still carries the seeded 70, which comes from the values read during the
    // build.
    EXPECT_EQ(values[2].content[0], 70);
    // The device manager's thread made no panel request for the presses.
    EXPECT_EQ(world.simulated.requestCount(MessageId::GetPanelProperty), reads);
}

TEST(PanelProperties, TheStandbyButtonBecomesAMonitorButtonEventOfHeadZero) {
    PanelWorld world;
    world.simulated.adapter.pressButton(Vx3PanelProperties::StandbyButton, 0);
    world.simulated.adapter.pressButton(Vx3PanelProperties::StandbyButton, 1);
    ASSERT_TRUE(eventually([&] { return world.events.buttonCount() == 1; }));
    {
        // Button events are added from the delivery thread, so the list is read under its lock.
        std::lock_guard guard(world.events.lock);
        EXPECT_EQ(world.events.buttons[0].id, NazoId(DeviceWorld::Name, 0));
        EXPECT_EQ(world.events.buttons[0].value, 0);
    }
    // The standby button is never queued for a values report.
    world.queue.runAll();
    EXPECT_TRUE(world.reports.of(PanelPropertyReport::Values).empty());
}

TEST(PanelProperties, ReleasingThePanelSwitchesButtonsOffAndDropsQueuedReports) {
    PanelWorld world;
    // The press reaches the queue from the delivery thread. Releasing before it is there would
    // leave nothing to drop, and the empty report list would prove nothing.
    world.simulated.adapter.pressButton(1, 1);
    // The report waits on the queue while the device goes.
    ASSERT_TRUE(eventually([&] { return !world.queue.isEmpty(); }));
    world.release();
    EXPECT_FALSE(world.simulated.adapter.buttonEventsEnabled());
    EXPECT_TRUE(world.reports.of(PanelPropertyReport::Values).empty());
    EXPECT_TRUE(world.registrar.handlers.empty());
}

TEST(PanelProperties, WithARegistrarThatDeliversNothingButtonsAreNotQueued) {
    // PanelWorld cannot be used here, since its constructor builds the device before the registrar
    // could be replaced.
    DeviceWorld world(PanelWorld::description());
    sys::properties::PropertiesRegistrarNull none;
    world.safeRegistrar.registrar = &none;
    world.build(DeviceClass::Tindle);
    world.simulated.adapter.pressButton(1, 1);
    // The standby button is handled on the same delivery thread, after the first press.
    world.simulated.adapter.pressButton(Vx3PanelProperties::StandbyButton, 1);
    ASSERT_TRUE(eventually([&] { return world.events.buttonCount() == 1; }));
    // The standby event shows that the earlier press has already been handled, so an empty queue
    // is a result and not just an early look.
    EXPECT_TRUE(world.queue.isEmpty());
    // The registrar is held by pointer and, declared after world, is destroyed before it.
    // Releasing here lets the device go while that registrar still exists.
    world.release();
}

TEST(PanelProperties, AnHdmiTindleAdapterHasNoPanel) {
    DeviceWorld world;
    world.build(DeviceClass::TindleCommon);
    EXPECT_FALSE(world.simulated.adapter.buttonEventsEnabled());
    EXPECT_EQ(world.simulated.requestCount(MessageId::GetPanelProperty), 0u);
    // No report comes back at all, unlike the Pexa and Korren devices below, which answer with a
    // mask of 0.
    world.registrar.publish(propertyRequest(PanelTarget, PanelPropertyRequest::QuerySupported));
    world.queue.runAll();
    EXPECT_TRUE(world.reports.reports.empty());
}

TEST(PanelProperties, APanelWithoutPropertiesAnswersAnEmptyMask) {
    for (DeviceClass kind : {DeviceClass::Pexa, DeviceClass::Korren}) {
        DeviceWorld world;
        world.build(kind);
        world.registrar.publish(
            propertyRequest(DeviceWorld::Name, PanelPropertyRequest::QuerySupported));
        world.queue.runAll();
        const auto masks = world.reports.of(PanelPropertyReport::SupportedMask);
        ASSERT_EQ(masks.size(), 1u);
        EXPECT_EQ(masks[0].value, 0u);
    }
}

TEST(DeviceProperties, EcoModeIsQueriedAndSwitched) {
    DeviceWorld world;
    world.build(DeviceClass::Pexa);
    // Both requests are queued before either runs. The query is published first, so its report
    // shows {1, 0}, the state before the switch, and the change then reports {1, 1}.
    world.registrar.publish(
        propertyRequest(DeviceWorld::Name, DevicePropertyRequest::QueryEcoMode));
    world.registrar.publish(
        propertyRequest(DeviceWorld::Name, DevicePropertyRequest::SetEcoMode, 0x101));
    world.queue.runAll();
    const auto queried = world.reports.of(DevicePropertyReport::EcoModeQueried);
    ASSERT_EQ(queried.size(), 1u);
    EXPECT_EQ(queried[0].content, (std::vector<std::int32_t>{1, 0}));
    const auto changed = world.reports.of(DevicePropertyReport::EcoModeChanged);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].content, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(changed[0].adapter, DeviceWorld::Name);
}

TEST(DeviceProperties, EveryPropertyObjectIgnoresRequestsForAnotherTarget) {
    PanelWorld world;
    // Building and seeding have already sent requests, so the count is taken after them. Kinds 0
    // to 7 go to both forms of a foreign name, 16 requests in all, and must cause neither a report
    // nor a message to the adapter.
    const std::size_t requests = world.simulated.adapter.requests().size();
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
        world.registrar.publish(propertyRequest("USB_9999_9", kind, 1));
        world.registrar.publish(propertyRequest("USB_9999_9^0", kind, 1));
    }
    world.queue.runAll();
    EXPECT_TRUE(world.reports.reports.empty());
    EXPECT_EQ(world.simulated.adapter.requests().size(), requests);
}

} // namespace vx::nazo::vx3::device::test
