/*
 * Tests how Plug and Play events become link notifications, first on DeviceConnectionStatusImpl
 * alone and then through USBConnectionType. The tests play the part of the system: they register a
 * StatusManager, call onArrival, onQueryRemove and onRemoval themselves, and check what a
 * StatusRecorder received. The manager is registered with a global provider, so each test has to
 * withdraw it before the next one runs.
 */
#include "core/legacy/links/DeviceConnectionStatus.h"
#include "core/legacy/tests/links/BoardWorld.h"
#include "core/platform/usb/DeviceInterfaceGuid.h"
#include "core/platform/usb/DevicePaths.h"
#include "core/sys/services/Services.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vx;
using namespace vx::nazo;

namespace {

// Keeps the clients that join so that a test can inspect them. Leaving is only counted and the
// pointer stays in the list, so clients must not be followed once the status is gone.
class StatusManager : public sys::IPnPEventManager {
public:
    StatusManager() : Logged("StatusManager") {}
    void addClient(sys::IPnPEventClient* client) override { clients.push_back(client); }
    void removeClient(sys::IPnPEventClient*) override { ++removed; }
    bool handleDeviceEvent(std::uint32_t, void*) override { return true; }
    std::vector<sys::IPnPEventClient*> clients;
    int removed = 0;
};

// Stores a copy of each event in order of arrival and raises the removal query at once, while the
// sender is still inside its notification.
class StatusRecorder : public DeviceNotificationHandler {
public:
    void handle(const DeviceNotificationSource*, const LinkNotificationEvent& event) override {
        events.push_back(event);
        if (event.removalQuery)
            event.removalQuery->raise();
    }
    std::vector<LinkNotificationEvent> events;
};

// Ties the registration to a scope, so that a failed ASSERT, which returns from the test, still
// withdraws the manager. The manager must outlive this object.
struct ManagerRegistration {
    explicit ManagerRegistration(StatusManager& m) : manager(m) {
        sys::pnpEventManagerProvider().registerService(&manager);
    }
    ~ManagerRegistration() { sys::pnpEventManagerProvider().unregisterService(&manager); }
    StatusManager& manager;
};

// The tests expect the name 1234-ABC from this path: the product id and the serial number, without
// the vendor id.
const char* const statusPath =
    "\\\\?\\USB#VID_2E7A&PID_1234#ABC#{B4E2A684-1F70-4A2D-8187-7D8254F3FA8E}";

// The board 1234-ABC on the bus, a Plug and Play manager registered for the status to join, and a
// recorder of what the status announces.
struct TrackedBoard {
    static nazosim::BoardSetup abcBoard() {
        nazosim::BoardSetup setup;
        setup.productId = 0x1234;
        setup.serial = u"ABC";
        return setup;
    }
    // The order of these members matters. The world is built before the manager is registered, so
    // its own connection type finds none, and the status under test is expected to be the only
    // client. The registration follows the manager, so it is withdrawn before the manager is
    // destroyed.
    test::BoardWorld world{abcBoard()};
    StatusManager manager;
    ManagerRegistration registration{manager};
    StatusRecorder recorder;
};

} // namespace

// No manager is registered here, so startTracking has nothing to join and the status cannot know
// what is attached. It then answers yes to any name instead of reporting devices as missing.
TEST(DeviceConnectionStatus, WithoutAManagerEveryNameIsConnected) {
    auto bus = std::make_shared<sys::usb::BusVxid>();
    StatusRecorder recorder;
    DeviceConnectionStatusImpl status(&recorder, bus);
    EXPECT_TRUE(status.isConnected("anything"));
    status.startTracking();
    EXPECT_FALSE(status.isTracking());
    EXPECT_TRUE(status.isConnected("anything"));
}

// Goes through four arrivals and removals on one status: queried and removed, queried but kept,
// removed after being kept, and removed without a query. The event counts build on each other, so
// a step added in between shifts the indexes after it.
TEST(DeviceConnectionStatus, ArrivalsNameDevicesAndAQueriedRemovalIsAnnouncedOnce) {
    TrackedBoard f;
    {
        // The inner scope destroys the status before the last check, which expects it to have left
        // the manager exactly once.
        DeviceConnectionStatusImpl status(&f.recorder, f.world.bus);
        status.startTracking();
        ASSERT_TRUE(status.isTracking());
        ASSERT_EQ(f.manager.clients.size(), 1u);
        EXPECT_EQ(f.manager.clients[0]->interfaceGuids().at(0).events, 7u);
        EXPECT_TRUE(f.manager.clients[0]->interfaceGuids().at(0).interfaceGuid ==
                    sys::usb::deviceInterfaceGuid);

        status.onArrival(sys::usb::deviceInterfaceGuid, statusPath);
        ASSERT_EQ(f.recorder.events.size(), 1u);
        EXPECT_EQ(f.recorder.events[0].name, "1234-ABC");
        EXPECT_EQ(f.recorder.events[0].kind, LinkNotificationEvent::Arrival);
        EXPECT_TRUE(status.isConnected("1234-ABC"));
        EXPECT_FALSE(status.isConnected("1234-XYZ"));

        int first = 0, second = 0;
        // The sum tells the calls apart: one call for a query gives 1, while a later call for the
        // removal itself would make it 101.
        status.watchRemoval("1234-ABC", [&](bool query) { first += query ? 1 : 100; });
        status.watchRemoval("1234-ABC", [&](bool) { ++second; });
        // The query announces the removal and calls the callback; the onRemoval after it must add
        // neither an event nor a call.
        EXPECT_TRUE(status.onQueryRemove(sys::usb::deviceInterfaceGuid, statusPath));
        status.onRemoval(sys::usb::deviceInterfaceGuid, statusPath);
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0) << "the first callback is kept";
        ASSERT_EQ(f.recorder.events.size(), 2u) << "the removal is announced at the query only";
        EXPECT_EQ(f.recorder.events[1].kind, LinkNotificationEvent::Removal);
        EXPECT_TRUE(f.recorder.events[1].removalQuery);
        EXPECT_FALSE(status.isConnected("1234-ABC"));

        // A removal that another party vetoes: no removal follows the query, and the device
        // stays attached for the device manager to take up again.
        status.onArrival(sys::usb::deviceInterfaceGuid, statusPath);
        EXPECT_TRUE(status.onQueryRemove(sys::usb::deviceInterfaceGuid, statusPath));
        EXPECT_TRUE(status.isConnected("1234-ABC"));
        // Watching the device again is what marks it as taken up after the vetoed query. The
        // removal that follows counts as a new one and is announced, without a query of its own.
        status.watchRemoval("1234-ABC", [](bool) {});
        status.onRemoval(sys::usb::deviceInterfaceGuid, statusPath);
        ASSERT_EQ(f.recorder.events.size(), 5u) << "taken up again, its removal is announced";
        EXPECT_FALSE(f.recorder.events[4].removalQuery);
        EXPECT_FALSE(status.isConnected("1234-ABC"));
        // Back to the first two events, so that the next arrival is events[2] and its removal
        // events[3].
        f.recorder.events.resize(2);

        status.onArrival(sys::usb::deviceInterfaceGuid, statusPath);
        bool called = false;
        status.watchRemoval("1234-ABC", [&](bool) { called = true; });
        status.onRemoval(sys::usb::deviceInterfaceGuid, statusPath);
        EXPECT_FALSE(called) << "a removal without a query drops the callback";
        ASSERT_EQ(f.recorder.events.size(), 4u);
        EXPECT_FALSE(f.recorder.events[3].removalQuery);
    }
    EXPECT_EQ(f.manager.removed, 1);
}

// The core's own bus tells its clients the device path it makes, not the Windows interface
// path; an arrival told that way must name the device as well.
TEST(DeviceConnectionStatus, TheBussOwnDevicePathNamesTheDeviceToo) {
    TrackedBoard f;
    DeviceConnectionStatusImpl status(&f.recorder, f.world.bus);
    status.startTracking();
    // Built from the same vendor, product and serial as statusPath, so the same name is expected
    // although the two paths are made differently.
    const std::string busPath = sys::usb::makeDevicePath(0x2E7A, 0x1234, "ABC", 0);
    status.onArrival(sys::usb::deviceInterfaceGuid, busPath);
    ASSERT_EQ(f.recorder.events.size(), 1u);
    EXPECT_EQ(f.recorder.events[0].name, "1234-ABC");
    EXPECT_TRUE(status.isConnected("1234-ABC"));
    status.onRemoval(sys::usb::deviceInterfaceGuid, busPath);
    ASSERT_EQ(f.recorder.events.size(), 2u);
    EXPECT_EQ(f.recorder.events[1].kind, LinkNotificationEvent::Removal);
    EXPECT_FALSE(status.isConnected("1234-ABC"));
    // A path of no device of the bus is ignored.
    status.onArrival(sys::usb::deviceInterfaceGuid,
                     sys::usb::makeDevicePath(0x2E7A, 0x1234, "XYZ", 0));
    EXPECT_EQ(f.recorder.events.size(), 2u);
}

// The manager is registered before the world is built, unlike in TrackedBoard, so that the world's
// own connection type can join it and track devices.
TEST(UsbConnectionType, ForwardsEventsWithTheDevicesChangedFlagAndTrustsTracking) {
    StatusManager manager;
    ManagerRegistration registration(manager);
    nazosim::BoardSetup setup;
    test::BoardWorld world(setup);
    StatusRecorder recorder;
    recorder.subscribe(world.type.get());
    ASSERT_TRUE(world.type->status().isTracking());
    // The simulated board is already on the bus at this point. The list is still expected to be
    // empty, because a tracking connection type goes by the arrivals it was told of and not by the
    // bus.
    std::vector<LinkAdapterInfo> list;
    world.type->listDevices(list);
    EXPECT_TRUE(list.empty()) << "nothing is attached yet";
    EXPECT_FALSE(world.type->isPresent("0120-FG1"));

    // Only the vendor, product and serial parts of this path match the board; its last part is no
    // interface GUID, which is passed separately.
    world.type->status().onArrival(sys::usb::deviceInterfaceGuid,
                                   "\\\\?\\USB#VID_2E7A&PID_0120#FG1#{x}");
    ASSERT_EQ(recorder.events.size(), 1u);
    ASSERT_TRUE(recorder.events[0].devicesChanged);
    // The event carries the flag for its receiver to raise. The test raises it before listing
    // again, and then expects the one board that arrived.
    recorder.events[0].devicesChanged->raise();
    world.type->listDevices(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(world.type->isPresent("0120-FG1"));
    // The recorder is declared after the world and so is destroyed first. Unsubscribing here ends
    // its tie to the connection type while both still exist.
    recorder.unsubscribe(world.type.get());
}
