/*
 * Drives a device manager through its public calls and checks the availability events, device
 * notifications, state changes and component calls that follow. The fixture's build() assembles it
 * from a fake or real Nazo manager and a fake component, and keeps raw pointers to the doubles it
 * hands over. The manager works on a thread of its own, so tests alter the doubles from the test
 * thread and poll the recorders until the expected result appears. A hook or failure that the
 * thread may meet early is set before build(). destroy() unsubscribes the recorders and ends the
 * manager.
 */
#include "core/manager/controller/DeviceManager.h"
#include "core/manager/connection/KnownConnectionTypes.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include "core/manager/tests/ManagerDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

namespace vx::nazo {
namespace {

using test::adapter;
using test::AvailabilityRecorder;
using test::FakeComponent;
using test::FakeComponentFactory;
using test::FakeNazoManager;
using test::FakeNazoManagerFactory;

using test::Strings;
using test::Vx3;

// Polls the condition until it holds or the generous bound runs out.
template <class Condition> bool eventually(Condition condition) {
    // The steady clock keeps the bound clear of changes to the system time. The condition is
    // tested before the clock, so one that already holds returns without a sleep.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Keeps the device notifications passed on by the device manager.
class DeviceNotificationRecorder : public sys::EventTemplate<DeviceNotificationEvent>::Handler {
public:
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                const DeviceNotificationEvent& event) override {
        std::lock_guard guard(lock_);
        names_.push_back(std::to_string(event.kind) + " " + event.connectionName);
    }
    Strings names() {
        // Returns a copy, so that the caller compares without holding the lock that handle()
        // needs.
        std::lock_guard guard(lock_);
        return names_;
    }

private:
    std::mutex lock_;
    Strings names_;
};

// A device manager over a fake Nazo manager (or the real one) and a fake current-generation
// component; the recorders are subscribed until the manager goes.
class DeviceManagerTest : public ::testing::Test {
protected:
    // Also reached when a failed ASSERT ends a test early, so the recorders are unsubscribed while
    // they still exist.
    ~DeviceManagerTest() override { destroy(); }

    // To be called once per test: ownedComponent_ is moved away here, and a second call would pass
    // on an empty pointer. With a factory given, nazo_ stays null and must not be used.
    void build(std::unique_ptr<NazoManagerFactory> nazoFactory = nullptr) {
        if (!nazoFactory) {
            auto nazo = std::make_unique<FakeNazoManager>();
            nazo_ = nazo.get();
            nazoFactory = std::make_unique<FakeNazoManagerFactory>(std::move(nazo));
        }
        DeviceManagerStrategyFactory::ComponentFactories factories;
        factories.currentGeneration =
            std::make_unique<FakeComponentFactory>(std::move(ownedComponent_));
        // The manager gets the address of messages_, which therefore has to outlive it.
        manager_ = createDeviceManager(std::make_unique<DeviceManagerStrategyFactory>(
            std::move(factories), std::move(nazoFactory), 1, &messages_, knownConnectionTypes()));
        manager_->DeviceManager::LocatorSource::addHandler(&availability_);
        manager_->DeviceManager::DeviceSource::addHandler(&notifications_);
    }
    void destroy() {
        // Makes a second call harmless: a test may call destroy() itself, and the destructor then
        // calls it again.
        if (!manager_)
            return;
        manager_->DeviceManager::DeviceSource::removeHandler(&notifications_);
        manager_->DeviceManager::LocatorSource::removeHandler(&availability_);
        manager_.reset();
    }
    bool sawEvents(const Strings& expected) {
        // Compares the whole list, so a surplus or misplaced event never matches. A match says
        // nothing about events that may still follow.
        return eventually([&] { return availability_.events() == expected; });
    }

    std::unique_ptr<FakeComponent> ownedComponent_ = std::make_unique<FakeComponent>();
    // Initialised from ownedComponent_, so it has to be declared after it. It goes on pointing to
    // the component once build() has moved the ownership away.
    FakeComponent* component_ = ownedComponent_.get();
    FakeNazoManager* nazo_ = nullptr;
    sys::MessageQueue messages_;
    AvailabilityRecorder availability_;
    DeviceNotificationRecorder notifications_;
    // Declared last and so destroyed first, before the queue and recorders it was given.
    std::unique_ptr<DeviceManager> manager_;
};

TEST(DeviceManagerProtocol, CommandKindsTickAndMessagesAreFixed) {
    using deviceManager::Command;
    const std::int32_t kinds[] = {Command::Stop,           Command::Suspend,
                                  Command::Resume,         Command::ListAvailable,
                                  Command::CreateControl,  Command::MonitorPowerOn,
                                  Command::MonitorPowerOff};
    // The array lists the commands in numeric order, from Stop as 0 to MonitorPowerOff as 6, so
    // each must equal its position.
    for (std::int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(kinds[i], i);
    EXPECT_EQ(DeviceManagerThread::TickPeriodMs, 1000);
    EXPECT_EQ(DeviceManagerStrategy::DeviceArrivedMessage, 3u);
    EXPECT_EQ(DeviceManagerStrategy::DeviceRemovedMessage, 2u);
    EXPECT_EQ(deviceManager::stateName(deviceManager::Initializing), "Initializing");
    EXPECT_EQ(deviceManager::stateName(deviceManager::Stopped), "Stopped");
    EXPECT_EQ(deviceManager::stateName(static_cast<deviceManager::State>(7)), "7");
}

TEST_F(DeviceManagerTest, PublishesEachStateChangeOnce) {
    build();
    // Answered by the thread once it runs, so the change from Initializing to Running is there to
    // be taken without polling.
    manager_->availableDevices();
    sys::StateChangeEvent<deviceManager::State> change;
    ASSERT_TRUE(manager_->takeStateEvent(change));
    EXPECT_EQ(change.previous, deviceManager::Initializing);
    EXPECT_EQ(change.current, deviceManager::Running);
    EXPECT_FALSE(manager_->takeStateEvent(change));
}

TEST_F(DeviceManagerTest, AnnouncesArrivalsChangesAndRemovalsInOrder) {
    build();
    nazo_->set({adapter("NULLVX3", Vx3)});
    // The fake component announces one display, index 0, when it is told of the arrival; hence the
    // id NULLVX3^0. Each step is awaited before the list changes again, since the thread could
    // otherwise miss a list that was replaced too soon.
    ASSERT_TRUE(sawEvents({"1 NULLVX3^0"})) << availability_.events().size();
    EXPECT_EQ(manager_->availableDevices(), Strings{"NULLVX3^0"});
    nazo_->set({adapter("NULLVX3", Vx3, "10.0.0.5")});
    ASSERT_TRUE(sawEvents({"1 NULLVX3^0", "2 NULLVX3^0 10.0.0.5"}));
    // The adapter goes while a client is attached, so the detachment (3) has to come before the
    // loss of the display (4).
    nazo_->set({});
    ASSERT_TRUE(sawEvents({"1 NULLVX3^0", "2 NULLVX3^0 10.0.0.5", "3 NULLVX3^0", "4 NULLVX3^0"}));
    EXPECT_TRUE(manager_->availableDevices().empty());
    // The client's coming changed only the address, so the component saw no second arrival.
    EXPECT_EQ(component_->decisions(), (Strings{"arrival NULLVX3", "removal NULLVX3"}));
}

TEST_F(DeviceManagerTest, ANullAdapterNamedInTheMachineSettingsComesAndGoes) {
    // A local of the test, gone before the fixture's destructor runs; that is why the test ends
    // with destroy() itself.
    os::testing::ScopedSystemRoot root;
    test::seedSetting(true, "NazoManager\\DeviceOverrides", "NULLVX3", "local");
    build(std::make_unique<NazoManagerImplFactory>());
    ASSERT_TRUE(sawEvents({"1 NULLVX3^0"}));
    EXPECT_EQ(manager_->availableDevices(), Strings{"NULLVX3^0"});
    EXPECT_TRUE(manager_->create(NazoId("NULLVX3", 0), false));
    EXPECT_FALSE(manager_->create(NazoId("USB_1f", 0), false)); // no such medium here
    // This word names no locality, so the adapter drops out of the listing. No client was
    // attached, and thus no event of kind 3 precedes the 4.
    test::seedSetting(true, "NazoManager\\DeviceOverrides", "NULLVX3", "off");
    ASSERT_TRUE(sawEvents({"1 NULLVX3^0", "4 NULLVX3^0"}));
    // There is a single "open": the refused USB_1f never got as far as the component.
    EXPECT_EQ(component_->decisions(),
              (Strings{"arrival NULLVX3", "open NULLVX3^0", "removal NULLVX3"}));
    // The thread reads the settings root until it has ended.
    destroy();
}

TEST_F(DeviceManagerTest, ComponentNotificationsArePassedOnFromTheThread) {
    build();
    // Returns once the thread has built the strategy, which listens to the component.
    manager_->availableDevices();
    component_->raiseDevice("NULLVX3", DeviceNotificationEvent::Lost);
    ASSERT_TRUE(eventually([&] { return notifications_.names() == Strings{"3 NULLVX3"}; }));
}

TEST_F(DeviceManagerTest, PowerFailuresReachTheCallerAndTheThreadGoesOn) {
    // Atomic because the test thread sets it while the hook reads it on the manager's thread.
    std::atomic<int> failure{0};
    // The component records a call before it runs this hook, so calls that fail are in its list
    // too.
    component_->onPower = [&] {
        if (failure == 1)
            throw sys::ErrorCodeException(9);
        if (failure == 2)
            throw std::bad_alloc();
    };
    build();
    failure = 1;
    try {
        manager_->suspend();
        ADD_FAILURE() << "suspend succeeded";
    } catch (const sys::ErrorCodeException& error) {
        EXPECT_EQ(error.getCode(), 9);
    }
    failure = 2;
    try {
        manager_->resume();
        // Reached only if nothing was thrown; without it a resume that wrongly succeeded would
        // pass unnoticed.
        ADD_FAILURE() << "resume succeeded";
    } catch (const sys::ErrorCodeException& error) {
        // The bad_alloc carries no error code and reaches the caller as code 1, whereas the 9
        // above came through unchanged.
        EXPECT_EQ(error.getCode(), 1);
    }
    failure = 0;
    manager_->resume();
    manager_->monitorPowerOn();
    manager_->monitorPowerOff();
    // The first "start" is the resume that failed, the second the one that succeeded.
    EXPECT_EQ(component_->decisions(),
              (Strings{"stop", "start", "start", "keepDevicesAwake", "letDevicesIdle"}));
}

TEST_F(DeviceManagerTest, ControlsThatCannotBeOpenedComeBackEmpty) {
    component_->openFails = true;
    build();
    {
        // The manager's thread is already running and may be reading the fake, so its lock is
        // needed here.
        std::lock_guard guard(nazo_->lock);
        nazo_->describable = {adapter("NULLVX3", Vx3)};
    }
    // NULLVX3 can be described but the component throws on opening it; USB_unknown cannot even be
    // described. Both end in an empty pointer, not an exception.
    EXPECT_FALSE(manager_->create(NazoId("NULLVX3", 0), true));
    EXPECT_FALSE(manager_->create(NazoId("USB_unknown", 0), false));
    EXPECT_TRUE(manager_->availableDevices().empty());
}

TEST_F(DeviceManagerTest, AFailingTickDoesNotEndTheThread) {
    component_->serviceThrows = true;
    build();
    ASSERT_TRUE(eventually([&] {
        const Strings calls = component_->calls();
        // The fake records "service" before it throws, so the second entry proves that a tick ran
        // after a failed one.
        return std::count(calls.begin(), calls.end(), "service") >= 2;
    }));
    EXPECT_TRUE(manager_->availableDevices().empty());
}

TEST_F(DeviceManagerTest, ACallFromAnAvailabilityHandlerFailsInsteadOfWaitingForItself) {
    std::atomic<bool> refused{false};
    // Runs on the manager's thread, where waiting for an answer from that same thread would never
    // end. The recorder holds its lock during this hook, so the hook must not call events().
    availability_.onEvent = [&](const NazoAvailabilityEvent&) {
        try {
            manager_->availableDevices();
        } catch (const sys::InternalError&) {
            refused = true;
        }
    };
    build();
    nazo_->set({adapter("NULLVX3", Vx3)});
    ASSERT_TRUE(eventually([&] { return refused.load(); }));
    // The same call from the test thread still works after the refusal.
    EXPECT_EQ(manager_->availableDevices(), Strings{"NULLVX3^0"});
}

TEST_F(DeviceManagerTest, AStrategyThatCannotBeBuiltFailsEveryCallAtOnce) {
    // The factory hands out a null Nazo manager, which keeps the strategy from being built.
    build(std::make_unique<FakeNazoManagerFactory>(nullptr));
    EXPECT_THROW(manager_->availableDevices(), sys::InternalError);
    EXPECT_THROW(manager_->suspend(), sys::InternalError);
    // Unlike the calls above, create() reports the failure by an empty pointer.
    EXPECT_FALSE(manager_->create(NazoId("NULLVX3", 0), false));
    const auto start = std::chrono::steady_clock::now();
    // Called here rather than left to the fixture so that its time can be measured: the end must
    // not hang on a thread without a strategy.
    destroy();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

} // namespace
} // namespace vx::nazo
