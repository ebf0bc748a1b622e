// A network tablet on this machine's loopback, announcing itself on the tablets' discovery port,
// found, opened and drawn on by the device manager through its "IPAD" medium and first-generation
// component: the draw commands the tablet receives on its render channel decode to the picture
// that was presented.

#include "core/legacy/network/IpadConnectionType.h"
#include "core/legacy/network/TabletMessages.h"
#include "core/legacy/tests/network/NetworkSwitch.h"
#include "core/legacy/tests/network/TestTablet.h"
#include "core/manager/connection/LinkMedium.h"
#include "core/manager/controller/DeviceManager.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/tests/EndToEnd.h"
#include "core/manager/nazo/NazoControlRef.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/manager/strategy/DeviceManagerStrategyFactory.h"
#include "os/Registry.h"
#include "os/Socket.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vx;
using namespace vx::nazo;
using test::TestTablet;
using test::within;

namespace network_tablet_test {

// Whether this machine lets a program take the discovery port now.
bool discoveryPortFree() {
    os::net::startup();
    const os::net::Socket probe = os::net::openDatagramSocket();
    const bool bound =
        os::net::bindSocket(probe, os::net::makeAddress(0, tablet::AnnouncementPort));
    os::net::closeSocket(probe);
    return bound;
}

// The Nazo manager's own switch of a medium, in the machine hive.
void enableMedium(const std::string& keyword) {
    namespace reg = os::registry;
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                             "Software\\Vextrel\\NazoManager\\ConnectionTypes", reg::KeyAllAccess,
                             false, key),
              0u);
    const std::string on = "true";
    ASSERT_EQ(
        reg::setValue(key, keyword, reg::RegSz, on.c_str(), static_cast<std::uint32_t>(on.size())),
        0u);
    reg::closeKey(key);
}

} // namespace network_tablet_test

using namespace network_tablet_test;

// The tablet, and a device manager whose only medium is "IPAD", off by default as in the core's
// table, and whose only component is the first-generation one. The medium listens on the real
// discovery port; the tablet's device port is one the system chose, since a fixed TCP port would
// stay taken for a while after a test that closes it from the tablet's side.
class NetworkTabletTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!discoveryPortFree())
            GTEST_SKIP() << "another program holds UDP port " << tablet::AnnouncementPort;
        enableMedium("IPAD");
        if (HasFatalFailure())
            return;
        start(tablet.devicePort());
    }
    void TearDown() override {
        if (!manager)
            return;
        manager->DeviceManager::LocatorSource::removeHandler(&availability);
        manager.reset();
    }

    // A device manager whose medium links tablets on that device port.
    void start(std::uint16_t devicePort) {
        IpadConnectionType::Settings settings;
        settings.devicePort = devicePort;
        // Announcements alone: UPnP discovery has tests of its own.
        settings.watcher = [](const std::string&) { return nullptr; };
        settings.hostAllowed = test::allowedOrTestLoopback;
        std::vector<ConnectionTypeCreator> media;
        media.push_back({[settings]() -> std::unique_ptr<ConnectionType> {
                             return std::make_unique<LinkMedium>(
                                 "IPAD", std::make_unique<IpadConnectionType>(settings));
                         },
                         "IPAD", false});
        DeviceManagerStrategyFactory::ComponentFactories factories;
        factories.firstGeneration = createFirstGenerationComponentFactory(&messages, registrar);
        manager = createDeviceManager(std::make_unique<DeviceManagerStrategyFactory>(
            std::move(factories), std::make_unique<NazoManagerImplFactory>(), 1, &messages, media));
        manager->DeviceManager::LocatorSource::addHandler(&availability);
    }

    // Announces the tablet until the device manager has announced its display; its id.
    std::string announced() {
        std::string id;
        within(std::chrono::seconds(30), [&] {
            tablet.announce("tablet-one", tablet::AnnouncementPort);
            id = availability.firstAvailable();
            return !id.empty();
        });
        return id;
    }

    os::testing::ScopedSystemRoot root;
    test::NetworkSwitch networkMedium{"EnableIPAD"};
    TestTablet tablet;
    sys::MessageQueue messages;
    sys::properties::PropertiesRegistrarNull noProperties;
    sys::properties::ThreadSafePropertiesRegistrar registrar{{}, &noProperties};
    test::Availability availability;
    std::unique_ptr<DeviceManager> manager;
};

TEST_F(NetworkTabletTest, TheDeviceManagerShowsTheCanvasOnTheTablet) {
    const std::string id = announced();
    ASSERT_EQ(id, "IPAD_tablet-one^0");
    EXPECT_EQ(tablet.record().deviceConnections, 1) << "one device link, however often announced";

    std::shared_ptr<NazoControl> control = manager->create(NazoId::fromString(id), false);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->getState(), 3);
    control->setMode(sys::VideoMode(sys::VideoTiming(640, 480, 60), 16), false);
    ASSERT_EQ(control->getCurrentMode().horizontal.active, 640);
    // The event channel is opened last and waits for nothing of the tablet.
    EXPECT_TRUE(tablet.waitFor([](const TestTablet::Record& record) {
        return record.controlConnections == 1 && record.eventConnections == 1;
    })) << "the facade opened its channels once";

    const std::vector<std::uint16_t> picture = test::testPicture(640, 480);
    const auto surface = test::pictureSurface(picture, 640, 480);
    test::presentFrame(*control, *surface, 640, 480);
    if (HasFatalFailure())
        return;
    // The frame's page flip ends with a sync mark, which the tablet answers.
    TestTablet::Screen screen;
    EXPECT_TRUE(within(std::chrono::seconds(30), [&] {
        screen = tablet.screen();
        return screen.pixels == picture;
    })) << "the tablet shows the presented picture";
    EXPECT_GE(screen.syncMarks, 1u);
    EXPECT_EQ(screen.decodeErrors, 0u) << "every command decodes";

    // Switched off: the tablet's display is announced gone while its control is still held, and
    // the connection is let go with the control.
    tablet.dropDeviceConnections();
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return availability.count("4 " + id); }));
    EXPECT_EQ(control->getState(), 0);
    control.reset();
}

// A tablet that only ever reports version 0 keeps its link in the making until the link gives up
// after 15 s: the device manager answers its other callers meanwhile.
TEST_F(NetworkTabletTest, TheDeviceManagerAnswersWhileATabletIsSlowToDescribeItself) {
    TestTablet::Options options;
    options.version = 0;
    TestTablet slow(options);
    TearDown();
    start(slow.devicePort());
    ASSERT_TRUE(within(std::chrono::seconds(10), [&] {
        slow.announce("tablet-slow", tablet::AnnouncementPort);
        return slow.record().deviceAtoms.size() >= 2;
    })) << "the link said hello and asked for the description";
    for (int call = 0; call < 5; ++call) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_TRUE(manager->availableDevices().empty());
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2))
            << "call " << call;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}
