#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/tests/FirstGenDoubles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx;
using namespace vx::nazo;
using namespace vx::nazo::test;

namespace component_test {

struct ComponentEvents : sys::EventTemplate<DeviceNotificationEvent>::Handler,
                         sys::EventTemplate<NazoNotificationEvent>::Handler {
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                const DeviceNotificationEvent& event) override {
        devices.push_back(event);
    }
    void handle(const sys::EventTemplate<NazoNotificationEvent>::Source*,
                const NazoNotificationEvent& event) override {
        displays.push_back(event);
    }
    std::vector<DeviceNotificationEvent> devices;
    std::vector<NazoNotificationEvent> displays;
};

struct ComponentWorld {
    ComponentWorld() {
        manager.devices["USB_a"] = {};
        manager.devices["USB_b"] = {};
        component = Da2VadedaManagerFactory(&messages).create(manager, writer);
        component->sys::EventTemplate<DeviceNotificationEvent>::Source::addHandler(&events);
        component->sys::EventTemplate<NazoNotificationEvent>::Source::addHandler(&events);
    }
    ~ComponentWorld() {
        if (!component)
            return;
        component->sys::EventTemplate<DeviceNotificationEvent>::Source::removeHandler(&events);
        component->sys::EventTemplate<NazoNotificationEvent>::Source::removeHandler(&events);
    }
    Da2VadedaManager& impl() { return dynamic_cast<Da2VadedaManager&>(*component); }

    struct NoWriter : sys::ICommandQueueWriter {
        void post(std::shared_ptr<sys::Command>) override {}
    } writer;
    FacadeNazoManager manager;
    sys::MessageQueue messages;
    ComponentEvents events;
    std::unique_ptr<DeviceManagerComponent> component;
};

} // namespace component_test

using namespace component_test;

TEST(Da2VadedaManager, AnArrivalAnnouncesOneDisplayAndBuildsNothing) {
    ComponentWorld world;
    world.component->onDeviceArrival("USB_a");
    world.component->onDeviceArrival("USB_a");
    ASSERT_EQ(world.events.displays.size(), 2u);
    for (const NazoNotificationEvent& event : world.events.displays) {
        EXPECT_EQ(event.kind, NazoNotificationEvent::Appeared);
        EXPECT_EQ(event.id, NazoId("USB_a", 0));
    }
    EXPECT_EQ(world.impl().deviceCount(), 0u);
    world.component->service();
    world.component->stop();
    world.component->start();
    world.component->onDeviceRemoval("USB_a");
    EXPECT_EQ(world.manager.opens, 0);
}

TEST(Da2VadedaManager, ControlsOfOneNameShareADeviceReleasedWithTheLastOfThem) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> first = world.component->openDevice({"USB_a", 0}, {}, false);
    std::shared_ptr<NazoControl> second = world.component->openDevice({"USB_a", 3}, {}, false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(world.manager.opens, 1) << "created and opened once";
    EXPECT_EQ(first->getState(), 3);
    EXPECT_EQ(world.impl().deviceCount(), 1u);

    world.component->onDeviceRemoval("USB_a");
    EXPECT_EQ(first->getState(), 0) << "the removal reaches the device";
    EXPECT_EQ(world.impl().deviceCount(), 1u) << "the entry stays while it is used";

    first.reset();
    EXPECT_TRUE(world.events.devices.empty());
    second.reset();
    ASSERT_EQ(world.events.devices.size(), 1u);
    EXPECT_EQ(world.events.devices[0].kind, DeviceNotificationEvent::Released);
    EXPECT_EQ(world.events.devices[0].connectionName, "USB_a");
    EXPECT_FALSE(world.events.devices[0].removalFlag);
    EXPECT_EQ(world.impl().deviceCount(), 0u);
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_a"}));
}

TEST(Da2VadedaManager, ADeviceThatCannotBeBuiltLeavesTheTableAlone) {
    ComponentWorld world;
    struct FailingFactory : DeviceFactory {
        std::unique_ptr<Device> create(const std::string&) override {
            throw sys::ErrorCodeException(7);
        }
    };
    Da2VadedaManager component(std::make_unique<FailingFactory>());
    EXPECT_THROW(component.openDevice({"USB_a", 0}, {}, false), sys::ErrorCodeException);
    EXPECT_EQ(component.deviceCount(), 0u);
}

TEST(Da2VadedaManager, AControlMayOutliveItsComponent) {
    ComponentWorld world;
    std::shared_ptr<NazoControl> control = world.component->openDevice({"USB_b", 0}, {}, false);
    world.component->sys::EventTemplate<DeviceNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component->sys::EventTemplate<NazoNotificationEvent>::Source::removeHandler(
        &world.events);
    world.component.reset();
    control.reset();
    EXPECT_EQ(world.manager.closed, (std::vector<std::string>{"USB_b"}));
}
