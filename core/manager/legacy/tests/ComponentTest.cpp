/*
 * Tests the first-generation device component from outside: arrivals and removals, shared
 * controls, release, property queries and reconnects. ComponentWorld wires a real component to a
 * fake Nazo manager, a recording registrar and a command queue that stands still until the test
 * calls run(). The test's thread therefore plays both the caller and the device manager, and what
 * is checked before run() shows what happens on the caller's side, while what is checked after it
 * shows what was left to the queue.
 */
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/tests/FirstGenDoubles.h"
#include "core/manager/legacy/tests/NotificationLog.h"
#include "core/sys/tests/RecordingRegistrar.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace vx::nazo {

// Reaches the component's device count, which the tests use to tell when an entry enters and
// leaves its table.
struct Da2VadedaManagerTestAccess {
    static std::size_t deviceCount(const Da2VadedaManager& object) { return object.deviceCount(); }
};

} // namespace vx::nazo

using namespace vx;
using namespace vx::nazo;
using namespace vx::nazo::test;

namespace component_test {

// Commands wait until the test runs them, as they would wait for the device manager's thread.
struct QueuedCommands : sys::ICommandQueueWriter {
    void post(std::shared_ptr<sys::Command> command) override {
        commands.push_back(std::move(command));
    }
    void run() {
        // The batch is swapped out first, so a command that posts another neither disturbs the
        // loop nor has its own command run before the next run().
        std::vector<std::shared_ptr<sys::Command>> now;
        now.swap(commands);
        for (const auto& command : now)
            command->execute();
    }
    std::vector<std::shared_ptr<sys::Command>> commands;
};

// Hears every registered source's replies.
struct Replies : sys::EventTemplate<sys::properties::NazoPropertyEvent>::Handler {
    void handle(const sys::EventTemplate<sys::properties::NazoPropertyEvent>::Source*,
                const sys::properties::NazoPropertyEvent& reply) override {
        heard.push_back(reply);
    }
    std::vector<sys::properties::NazoPropertyEvent> heard;
};

struct TestRegistrar : sys::test::RecordingRegistrar {
    TestRegistrar() : RecordingRegistrar(replies) {}
    // A query to every registered object, as a publisher sends it.
    void publish(std::uint32_t code, const std::string& adapter) {
        sys::properties::AdapterPropertyEvent query;
        query.adapter = adapter;
        query.property = code;
        RecordingRegistrar::publish(query);
    }
    Replies replies;
};

// One component with its surroundings. USB_a and USB_b can be opened from the start; a test adds
// further names to manager.devices itself.
struct ComponentWorld {
    ComponentWorld() {
        manager.devices["USB_a"] = {};
        manager.devices["USB_b"] = {};
        component = Da2VadedaManagerFactory(&messages, locked).create(manager, writer);
        component->sys::EventTemplate<DeviceNotificationEvent>::Source::addHandler(&events);
        component->sys::EventTemplate<NazoNotificationEvent>::Source::addHandler(&events);
    }
    ~ComponentWorld() {
        // Tests that destroy the component early take the handlers off themselves, which leaves
        // nothing to do here.
        if (!component)
            return;
        component->sys::EventTemplate<DeviceNotificationEvent>::Source::removeHandler(&events);
        component->sys::EventTemplate<NazoNotificationEvent>::Source::removeHandler(&events);
    }
    // The cast to a reference throws std::bad_cast if the factory ever makes another type, so a
    // wrong component fails the test at once.
    Da2VadedaManager& impl() { return dynamic_cast<Da2VadedaManager&>(*component); }

    QueuedCommands writer;
    TestRegistrar registrar;
    sys::properties::ThreadSafePropertiesRegistrar locked{{}, &registrar};
    FacadeNazoManager manager;
    sys::MessageQueue messages;
    NotificationLog events;
    // Declared last and so destroyed first, while the queue, registrar, manager and event log it
    // was built with still exist.
    std::unique_ptr<DeviceManagerComponent> component;
};

} // namespace component_test

using namespace component_test;

TEST(Da2VadedaManager, AnArrivalAnnouncesOneDisplayAndBuildsNothing) {
    ComponentWorld world;
    world.component->onDeviceArrival("USB_a");
    // A repeated arrival is not filtered: it announces display 0 of the same name a second time.
    world.component->onDeviceArrival("USB_a");
    ASSERT_EQ(world.events.displays.size(), 2u);
    for (const NazoNotificationEvent& event : world.events.displays) {
        EXPECT_EQ(event.kind, NazoNotificationEvent::Appeared);
        EXPECT_EQ(event.id, NazoId("USB_a", 0));
    }
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 0u);
    // None of these calls may open a device that was merely announced; the count of opens at the
    // end proves it.
    world.component->service();
    world.component->stop();
    world.component->start();
    world.component->onDeviceRemoval("USB_a");
    EXPECT_EQ(world.manager.opens, 0);
}

TEST(Da2VadedaManager, ControlsOfOneNameShareADeviceReleasedWithTheLastOfThem) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> first = world.component->openDevice({"USB_a", 0}, {}, false);
    // The display number differs but the connection name does not, and the name alone decides
    // which device is shared.
    std::shared_ptr<NazoControl> second = world.component->openDevice({"USB_a", 3}, {}, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(world.manager.opens, 1) << "created and opened once";
    EXPECT_EQ(first->getState(), 3);
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 1u);

    world.component->onDeviceRemoval("USB_a");
    EXPECT_EQ(first->getState(), 0) << "the removal reaches the device";
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 1u)
        << "the entry stays while it is used";

    // The second pointer still holds the control, so no release may be announced yet.
    first.reset();
    EXPECT_TRUE(world.events.devices.empty());
    second.reset();
    // The last release empties the table at once, but the close and its Released event wait in the
    // queue until run().
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 0u);
    EXPECT_TRUE(world.manager.closed.empty()) << "closed on the device manager's thread";
    EXPECT_TRUE(world.events.devices.empty());
    world.writer.run();
    ASSERT_EQ(world.events.devices.size(), 1u);
    EXPECT_EQ(world.events.devices[0].kind, DeviceNotificationEvent::Released);
    EXPECT_EQ(world.events.devices[0].connectionName, "USB_a");
    // The flag stays false although onDeviceRemoval was called for this device earlier in the
    // test.
    EXPECT_FALSE(world.events.devices[0].removalFlag);
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 0u);
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_a"}));
}

TEST(Da2VadedaManager, TheLastReleaseOnAnotherThreadClosesTheDeviceOnTheDeviceManagersThread) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_a", 0}, {}, false);
    // The join makes sure the release is complete before the checks, so an empty closed list means
    // the close was deferred and not merely late.
    std::thread([&control] { control.reset(); }).join();
    EXPECT_TRUE(world.manager.closed.empty());
    world.writer.run();
    ASSERT_EQ(world.manager.closingThreads.size(), 1u);
    // run() was called on the test's thread, so that is the thread on which the close has to
    // appear.
    EXPECT_EQ(world.manager.closingThreads[0], std::this_thread::get_id());
    ASSERT_EQ(world.events.devices.size(), 1u);
    EXPECT_EQ(world.events.devices[0].kind, DeviceNotificationEvent::Released);
}

TEST(Da2VadedaManager, AnOpenAfterAReleaseClosesTheReleasedDeviceFirst) {
    ComponentWorld world;
    // The temporary control is dropped at once, which leaves a posted close waiting when the same
    // name is opened again.
    world.component->openDevice({"USB_a", 0}, {}, false).reset();
    std::shared_ptr<NazoControl> again = world.component->openDevice({"USB_a", 0}, {}, false);
    // The second open cannot wait for the queue: it closes the old device itself before opening,
    // or one name would be open twice.
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_a"}));
    EXPECT_EQ(world.manager.opens, 2);
    world.writer.run(); // the posted close finds nothing left to close
    EXPECT_EQ(world.manager.closed.size(), 1u);
    // One release is announced once, even though both the second open and the queued command could
    // have carried it out.
    EXPECT_EQ(world.events.devices.size(), 1u);
}

TEST(Da2VadedaManager, ADeviceThatCannotBeBuiltLeavesTheTableAlone) {
    ComponentWorld world;
    // Fails while the device is being made, before there is anything the table could hold.
    struct FailingFactory : DeviceFactory {
        std::unique_ptr<Device> create(const std::string&, ReconnectRequest) override {
            throw sys::ErrorCodeException(7);
        }
    };
    Da2VadedaManager component(std::make_unique<FailingFactory>(), world.writer, world.locked);
    // The factory's exception reaches the caller unchanged, and the failed name must leave no
    // entry behind that a later open would find.
    EXPECT_THROW(component.openDevice({"USB_a", 0}, {}, false), sys::ErrorCodeException);
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(component), 0u);
}

TEST(Da2VadedaManager, AControlMayOutliveItsComponent) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_b", 0}, {}, false);
    // The handlers come off by hand because the destructor of ComponentWorld skips this once the
    // component is gone.
    world.component->sys::EventTemplate<DeviceNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component->sys::EventTemplate<NazoNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component.reset();
    control.reset();
    // The queue has not been run here: with the component gone, the device is closed without it.
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_b"}));
}

TEST(Da2VadedaManager, PropertyQueriesOfAnOpenDeviceGetEmptyReplies) {
    struct Reply {
        std::uint32_t kind;
        std::vector<std::int32_t> content;
    };
    struct Case {
        std::uint32_t code;
        std::string adapter;
        std::optional<Reply> reply;
    };
    // Codes 1 and 5 are answered, with reply kinds 0 and 3, and only for the open device; the
    // remaining rows expect silence.
    const Case cases[] = {
        {1, "USB_a", Reply{0, {0, 0}}}, // device properties: none supported, none enabled
        {5, "USB_a", Reply{3, {}}},     // panel properties: an empty mask
        {5, "USB_b", std::nullopt},     // announced, never opened
        {1, "IP_a", std::nullopt},      {0, "USB_a", std::nullopt}, {2, "USB_a", std::nullopt},
        {3, "USB_a", std::nullopt},     {4, "USB_a", std::nullopt}, {6, "USB_a", std::nullopt},
        {7, "USB_a", std::nullopt},
    };
    ComponentWorld world;
    world.component->onDeviceArrival("USB_b");
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_a", 0}, {}, false);
    for (const Case& c : cases) {
        SCOPED_TRACE("query " + std::to_string(c.code) + " for " + c.adapter);
        // Replies of the previous case are dropped, so the counts below belong to this query
        // alone.
        world.registrar.replies.heard.clear();
        world.registrar.publish(c.code, c.adapter);
        EXPECT_TRUE(world.registrar.replies.heard.empty()) << "answered on the queue's thread only";
        world.writer.run();
        if (!c.reply) {
            EXPECT_TRUE(world.registrar.replies.heard.empty());
            continue;
        }
        ASSERT_EQ(world.registrar.replies.heard.size(), 1u);
        const auto& reply = world.registrar.replies.heard[0];
        EXPECT_EQ(reply.adapter, c.adapter);
        EXPECT_EQ(reply.property, c.reply->kind);
        EXPECT_EQ(reply.value, 0u);
        EXPECT_EQ(reply.content, c.reply->content);
    }

    control.reset();
    world.registrar.replies.heard.clear();
    world.registrar.publish(5, "USB_a");
    // Runs the query together with the close that the release has posted.
    world.writer.run();
    EXPECT_TRUE(world.registrar.replies.heard.empty())
        << "a released device has no entry to answer for";
}

TEST(Da2VadedaManager, AQueryStillQueuedWhenTheComponentGoesIsNotDelivered) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_a", 0}, {}, false);
    ASSERT_EQ(world.registrar.handlers.size(), 1u) << "registered once it is built";
    ASSERT_EQ(world.registrar.sources.size(), 1u);
    world.registrar.publish(5, "USB_a");
    // The query is still in the queue when the control and then the component go away.
    control.reset();
    world.component->sys::EventTemplate<DeviceNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component->sys::EventTemplate<NazoNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component.reset();
    // The component has to withdraw both its handler and its reply source when it is destroyed, or
    // the registrar would keep pointers to a dead object.
    EXPECT_TRUE(world.registrar.handlers.empty());
    EXPECT_TRUE(world.registrar.sources.empty());
    // The queue outlives the component, so the leftover commands must notice that it is gone and
    // do nothing.
    world.writer.run();
    EXPECT_TRUE(world.registrar.replies.heard.empty());
}

TEST(Da2VadedaManager, ADeviceAsksForItsReconnectThroughTheQueueAndNotAfterItsRelease) {
    ComponentWorld world;
    // The name is known to the manager but opening it fails; openDevice still returns a control,
    // in state 2 instead of 3.
    world.manager.devices["USB_c"].opens = false;
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_c", 0}, {}, false);
    ASSERT_EQ(control->getState(), 2);
    world.manager.devices["USB_c"].opens = true;
    // Asking a device that is not open yields 0 and, as a side effect, posts a request to
    // reconnect.
    EXPECT_EQ(control->getProductId(), 0u);
    EXPECT_EQ(world.manager.opens, 1) << "nothing is opened on the caller's thread";
    control->getProductId();
    // The second call finds a request still pending and adds none.
    ASSERT_EQ(world.writer.commands.size(), 1u) << "one request until it has run";
    // The release comes before the request runs, so the request must find its device gone,
    // although an open would now succeed.
    control.reset();
    world.writer.run();
    EXPECT_EQ(Da2VadedaManagerTestAccess::deviceCount(world.impl()), 0u)
        << "a request for a released device does nothing";
}
