/*
 * Runs the strategy on the test's own thread: a fake Nazo manager supplies the device list, fake
 * components record the calls they get, and a recorder turns availability events into strings.
 * Such a string holds the event kind, the display as name^index and, where there is one, the
 * client. Display notifications go through the command queue, so announcements show up only once
 * it is drained. A typical test therefore changes the fake list, runs a pass, drains the queue and
 * compares strings.
 */
#include "core/manager/strategy/DeviceManagerStrategy.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/threads/Flag.h"

#include "core/manager/tests/ManagerDoubles.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

using test::adapter;
using test::AvailabilityRecorder;
using test::FakeComponent;
using test::FakeNazoManager;

using test::Strings;
using test::Vx3;

// A strategy over a fake Nazo manager and one fake component per generation; the posted calls
// run when the test drains the queue, as the device-manager thread would.
class StrategyTest : public ::testing::Test {
protected:
    StrategyTest() {
        auto manager = std::make_unique<FakeNazoManager>();
        // Plain pointers are kept before ownership moves into the strategy; they are valid only
        // until strategy_ is reset.
        nazo_ = manager.get();
        auto first = std::make_unique<FakeComponent>();
        auto current = std::make_unique<FakeComponent>();
        first_ = first.get();
        current_ = current.get();
        strategy_ = std::make_unique<DeviceManagerStrategy>(
            1, std::move(manager), DeviceManagerComponents{std::move(first), std::move(current)},
            *queue_->getWriter(), &messages_);
    }
    // The recorder must leave before the strategy goes, as its sources may have no handlers left
    // by then. Calls still queued are run while the strategy they are meant for exists.
    ~StrategyTest() override {
        if (listening_)
            strategy_->AvailabilitySource::removeHandler(&recorder_);
        queue_->runAll();
        strategy_.reset();
    }
    void listen() {
        strategy_->AvailabilitySource::addHandler(&recorder_);
        listening_ = true;
    }
    // A pass, then the posted display notifications.
    void tick() {
        strategy_->tick();
        queue_->runAll();
    }
    void notify(const std::string& name, std::int32_t kind, std::shared_ptr<sys::Flag> removal = {},
                std::shared_ptr<sys::Flag> completion = {}) {
        // handle() only posts the event; its effect comes from runAll(), so it is complete when
        // notify() returns.
        strategy_->handle(static_cast<const DeviceManagerStrategy::DeviceSource*>(nullptr),
                          DeviceNotificationEvent{name, kind, removal, completion});
        queue_->runAll();
    }
    // A zero timeout polls, so a flag that is still down gives false instead of blocking the test.
    static bool isRaised(sys::Flag& flag) { return flag.wait(0); }

    // The queue and the messages are declared before the strategy because it keeps references to
    // both and they must outlive it.
    std::unique_ptr<sys::CommandQueue> queue_ = sys::CommandQueue::create("DeviceManager");
    sys::MessageQueue messages_;
    FakeNazoManager* nazo_ = nullptr;
    FakeComponent* first_ = nullptr;
    FakeComponent* current_ = nullptr;
    std::unique_ptr<DeviceManagerStrategy> strategy_;
    AvailabilityRecorder recorder_;
    bool listening_ = false;
};

TEST_F(StrategyTest, RoutesArrivalsByGenerationAndAnnouncesDisplaysWithTheirClient) {
    EXPECT_EQ(nazo_->starts, 1);
    listen();
    // Two heads make one device announce two displays, ^0 and ^1.
    current_->heads = 2;
    nazo_->set({adapter("NULLVX3", Vx3), adapter("USB_a", 512, "10.0.0.9")});
    tick();
    EXPECT_EQ(current_->decisions(), Strings{"arrival NULLVX3"});
    EXPECT_EQ(first_->decisions(), Strings{"arrival USB_a"});
    EXPECT_EQ(recorder_.events(),
              (Strings{"1 NULLVX3^0", "1 NULLVX3^1", "1 USB_a^0", "2 USB_a^0 10.0.0.9"}));
    // One byte per device, not per display: two devices with three displays give two arrival
    // bytes.
    EXPECT_EQ(messages_.receiveAll(), (std::vector<std::uint8_t>{3, 3}));
    EXPECT_EQ(nazo_->lastMask, 1u);

    recorder_.clear();
    nazo_->set({});
    tick();
    // A display with a client is detached (3) before it is withdrawn (4); NULLVX3 had no client,
    // so its displays are only withdrawn.
    EXPECT_EQ(recorder_.events(),
              (Strings{"4 NULLVX3^0", "4 NULLVX3^1", "3 USB_a^0", "4 USB_a^0"}));
    EXPECT_EQ(current_->decisions(), (Strings{"arrival NULLVX3", "removal NULLVX3"}));
    EXPECT_EQ(messages_.receiveAll(), (std::vector<std::uint8_t>{2, 2}));
}

TEST_F(StrategyTest, OnePassListsTheDevicesOnce) {
    listen();
    nazo_->set({adapter("USB_a", 512)});
    // Only the difference counts, so listings made before this pass do not matter.
    const int before = nazo_->listings;
    strategy_->tick();
    EXPECT_EQ(nazo_->listings - before, 1);
}

TEST_F(StrategyTest, ClientChangesDetachAndAttachInOrder) {
    struct Case {
        const char* before;
        const char* after;
        Strings events;
    };
    // Name and port stay the same, so only the client differs. From "a" to "b" the old client is
    // detached (3) before the new one is attached (2); an empty side drops its half of the pair.
    const Case cases[] = {
        {"a", "b", {"3 USB_x^0", "2 USB_x^0 b"}},
        {"", "b", {"2 USB_x^0 b"}},
        {"a", "", {"3 USB_x^0"}},
    };
    listen();
    for (const Case& c : cases) {
        nazo_->set({adapter("USB_x", 512, c.before)});
        tick();
        recorder_.clear();
        nazo_->set({adapter("USB_x", 512, c.after)});
        tick();
        EXPECT_EQ(recorder_.events(), c.events) << c.before << " -> " << c.after;
        // Takes the device away so that the next row starts with an arrival again, and clears the
        // events this causes.
        nazo_->set({});
        tick();
        recorder_.clear();
    }
}

TEST_F(StrategyTest, WithoutAListenerTheTickOnlyServicesTheComponents) {
    nazo_->set({adapter("USB_a", 512)});
    strategy_->tick();
    // No arrival is recorded, though the device is already listed. The first pass with a listener
    // still finds it, so nothing is lost by waiting.
    EXPECT_EQ(first_->calls(), (Strings{"service", "updateDeviceIdle"}));
    EXPECT_EQ(current_->calls(), (Strings{"service", "updateDeviceIdle"}));
    listen();
    tick();
    EXPECT_EQ(first_->decisions(), Strings{"arrival USB_a"});
}

TEST_F(StrategyTest, ADeviceWhoseFieldsChangeIsUpdatedNotAddedAgain) {
    listen();
    nazo_->set({adapter("USB_a", 512, "", 1)});
    tick();
    // Only the last field differs. The pass after the next one sees no change at all; neither may
    // cause a second arrival, announcement or message byte.
    nazo_->set({adapter("USB_a", 512, "", 2)});
    tick();
    tick();
    EXPECT_EQ(first_->decisions(), Strings{"arrival USB_a"});
    EXPECT_EQ(recorder_.events(), Strings{"1 USB_a^0"});
    EXPECT_EQ(messages_.receiveAll(), std::vector<std::uint8_t>{3});
}

TEST_F(StrategyTest, ListingAvailableDisplaysRunsAPassWithoutServicing) {
    EXPECT_TRUE(strategy_->listAvailableNazos().empty());
    EXPECT_GE(nazo_->listings, 1);
    nazo_->set({adapter("NULLVX3", Vx3)});
    // This call decides the arrival, but the display is reported through the queue, so it appears
    // in the result only after the drain.
    strategy_->listAvailableNazos();
    queue_->runAll();
    EXPECT_EQ(strategy_->listAvailableNazos(), std::vector<NazoId>{NazoId("NULLVX3", 0)});
    EXPECT_EQ(current_->decisions(), Strings{"arrival NULLVX3"});
    // The arrival is the only call: servicing would have added "service" and "updateDeviceIdle".
    EXPECT_EQ(current_->calls().size(), 1u);
}

TEST_F(StrategyTest, ConnectionNotificationsBringAndTakeDevices) {
    listen();
    // The device can be described but is not put in the list, so the arrival comes from the
    // notification alone.
    nazo_->describable = {adapter("NULLVX3", Vx3)};
    notify("NULLVX3", DeviceNotificationEvent::Arrived);
    notify("NULLVX3", DeviceNotificationEvent::Arrived);     // known already
    notify("USB_unknown", DeviceNotificationEvent::Arrived); // cannot be described: dropped
    EXPECT_EQ(current_->decisions(), Strings{"arrival NULLVX3"});
    EXPECT_TRUE(first_->decisions().empty());
    EXPECT_EQ(recorder_.events(), Strings{"1 NULLVX3^0"});

    notify("NULLVX3", DeviceNotificationEvent::Leaving);
    EXPECT_EQ(current_->decisions(), (Strings{"arrival NULLVX3", "removal NULLVX3"}));
    EXPECT_EQ(recorder_.events(), (Strings{"1 NULLVX3^0", "4 NULLVX3^0"}));
}

TEST_F(StrategyTest, DisplayNotificationsOfUnknownDevicesAreIgnored) {
    listen();
    current_->raiseDevice("x", 3); // passed on unchanged, nothing else
    sys::EventTemplate<NazoNotificationEvent>::Source& source = *current_;
    // Kind 0 adds a display and kind 1 removes one. The device is not known yet, so this addition
    // is dropped.
    source.notify({0, NazoId("NULLVX3", 0)});
    queue_->runAll();
    EXPECT_TRUE(recorder_.events().empty());
    nazo_->set({adapter("NULLVX3", Vx3)});
    // With no heads the arrival announces nothing by itself, and the displays seen below are just
    // those reported by hand.
    current_->heads = 0;
    tick();
    source.notify({1, NazoId("NULLVX3", 0)}); // never announced
    // Display 1 can be added although display 0 was never announced; each index stands for itself.
    source.notify({0, NazoId("NULLVX3", 1)});
    source.notify({1, NazoId("NULLVX3", 1)});
    queue_->runAll();
    EXPECT_EQ(recorder_.events(), (Strings{"1 NULLVX3^1", "4 NULLVX3^1"}));
}

TEST_F(StrategyTest, AReleasedConnectionRaisesItsRemovalFlagOnce) {
    listen();
    nazo_->set({adapter("NULLVX3", Vx3)});
    tick();
    // Opening a control marks the connection as opened, and from then on a removal has to wait for
    // the component's release.
    ASSERT_TRUE(strategy_->createNazoControl(NazoId("NULLVX3", 0), true));
    auto flag = std::make_shared<sys::Flag>(false, true);
    nazo_->set({});
    notify("NULLVX3", DeviceNotificationEvent::Leaving, flag);
    EXPECT_FALSE(isRaised(*flag)); // the opened control may still hold the device
    notify("NULLVX3", DeviceNotificationEvent::Released);
    EXPECT_TRUE(isRaised(*flag));
    // Lowered by hand so that a second raise would show. The first release used up the stored
    // flag, so the next finds none.
    flag->lower();
    notify("NULLVX3", DeviceNotificationEvent::Released);
    EXPECT_FALSE(isRaised(*flag));
}

TEST_F(StrategyTest, ARemovalAfterTheReleaseLetsItsWaiterGoAtOnce) {
    listen();
    nazo_->set({adapter("NULLVX3", Vx3)});
    tick();
    ASSERT_TRUE(strategy_->createNazoControl(NazoId("NULLVX3", 0), true));
    // The release comes first here and clears the opened mark, so the later removal has nothing to
    // wait for.
    notify("NULLVX3", DeviceNotificationEvent::Released);
    auto flag = std::make_shared<sys::Flag>(false, true);
    nazo_->set({});
    notify("NULLVX3", DeviceNotificationEvent::Leaving, flag);
    EXPECT_TRUE(isRaised(*flag)) << "nobody holds the connection any more";
}

TEST_F(StrategyTest, ARemovalOfANeverOpenedDeviceLetsItsWaiterGoAtOnce) {
    listen();
    nazo_->set({adapter("NULLVX3", Vx3)});
    tick();
    auto known = std::make_shared<sys::Flag>(false, true);
    nazo_->set({});
    notify("NULLVX3", DeviceNotificationEvent::Leaving, known);
    EXPECT_TRUE(isRaised(*known));
    auto unknown = std::make_shared<sys::Flag>(false, true);
    // A device that was never known is treated like one never opened: its flag must be raised too,
    // or the waiter would hang.
    notify("USB_never", DeviceNotificationEvent::Leaving, unknown);
    EXPECT_TRUE(isRaised(*unknown));
}

TEST_F(StrategyTest, ACompletionFlagFollowsTheRefreshOfEveryComponent) {
    auto done = std::make_shared<sys::Flag>(false, true);
    // No device "x" is known, yet both components are refreshed: the refresh does not depend on
    // the connection named.
    notify("x", 3, {}, done);
    EXPECT_TRUE(isRaised(*done));
    EXPECT_EQ(first_->decisions(), Strings{"recreateSuspendedDevices"});
    EXPECT_EQ(current_->decisions(), Strings{"recreateSuspendedDevices"});
}

TEST_F(StrategyTest, ControlsComeFromTheComponentOfTheGenerationOrNotAtAll) {
    nazo_->describable = {adapter("NULLVX3", Vx3), adapter("USB_a", 512)};
    // No pass has run, so being describable is enough to open a control.
    EXPECT_TRUE(strategy_->createNazoControl(NazoId("NULLVX3", 1), true));
    EXPECT_EQ(current_->decisions(), Strings{"open NULLVX3^1 persistent"});
    EXPECT_TRUE(strategy_->createNazoControl(NazoId("USB_a", 0), false));
    EXPECT_EQ(first_->decisions(), Strings{"open USB_a^0"});
    // Both failures give an empty pointer, not an exception: first a device that cannot be
    // described, then a component that declines to open.
    EXPECT_FALSE(strategy_->createNazoControl(NazoId("USB_gone", 0), false));
    current_->opens = false;
    EXPECT_FALSE(strategy_->createNazoControl(NazoId("NULLVX3", 0), false));
}

TEST_F(StrategyTest, PowerOperationsReachEveryComponentInOrder) {
    strategy_->stopComponents();
    strategy_->startComponents();
    strategy_->monitorPowerOn();
    strategy_->monitorPowerOff();
    // The order is checked within each component; the two record separately, so nothing is said
    // about which is called first.
    const Strings expected{"stop", "start", "keepDevicesAwake", "letDevicesIdle"};
    EXPECT_EQ(first_->calls(), expected);
    EXPECT_EQ(current_->calls(), expected);
}

TEST(StrategyWithoutFirstGeneration, LeavesFirstGenerationDevicesAlone) {
    auto queue = sys::CommandQueue::create("DeviceManager");
    auto manager = std::make_unique<FakeNazoManager>();
    manager->set({adapter("USB_a", 512), adapter("NULLVX3", Vx3)});
    auto current = std::make_unique<FakeComponent>();
    FakeComponent* component = current.get();
    // The first-generation slot and the message queue are both null, so the arrival below must
    // also work with nowhere to send its byte.
    DeviceManagerStrategy strategy(1, std::move(manager), {nullptr, std::move(current)},
                                   *queue->getWriter(), nullptr);
    strategy.listAvailableNazos();
    queue->runAll();
    EXPECT_EQ(component->decisions(), Strings{"arrival NULLVX3"});
    // USB_a was listed alongside but has no component to report its displays, so it does not
    // appear.
    EXPECT_EQ(strategy.listAvailableNazos(), std::vector<NazoId>{NazoId("NULLVX3", 0)});
    EXPECT_FALSE(strategy.createNazoControl(NazoId("USB_a", 0), false));
}

} // namespace
} // namespace vx::nazo
