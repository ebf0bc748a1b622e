/*
 * Tests the device event managers and the broadcast blocks they exchange with the system, mostly
 * with fakes in place of the platform calls. Interface blocks carry arrivals and removals, while
 * removal queries come as handle blocks; a case that wants a query answered by a client therefore
 * first needs an arrival that opens a device. One case seeds the device model and is skipped where
 * the backend has none. The last test covers the variant for services, which gets its events by
 * direct calls.
 */
#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/devinfo/tests/DeviceSeeds.h"
#include "core/platform/pnp/BasePnPDeviceManager.h"
#include "core/platform/pnp/BroadcastBlocks.h"
#include "core/platform/pnp/Win32PnPDeviceEventManager.h"
#include "core/platform/pnp/tests/PnPTestSupport.h"
#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

namespace dev = os::devices;
using test::audioGuid;
using test::displayGuid;
using test::RecordingClient;

class PnPDeviceManager : public ::testing::Test {
protected:
    // The model is shared by all tests of the process, so it is cleared on both sides of a case. A
    // device left behind would be replayed to the next client that is added.
    void SetUp() override { os::testing::resetDeviceModel(); }
    void TearDown() override { os::testing::resetDeviceModel(); }

    // Makes a present device exposing the interface; false where the backend has no model.
    bool present(const std::string& instance, const GUID& guid, const std::string& path) {
        return os::testing::addDevice(sys::test::deviceWithInterface(instance, guid, path));
    }

    bool deliver(std::uint32_t event, const GUID& guid, const std::string& path) {
        auto block = test::interfaceBlock(guid, path);
        return manager_.handleDeviceEvent(event, block.data());
    }

    // Must be declared before manager_: the callables handed to the manager point back into this
    // object.
    test::FakeCalls calls_;
    BasePnPDeviceManager manager_{calls_.registerNotification, calls_.openDevice};
};

TEST(BroadcastBlocks, FiltersHaveTheSystemsSizesAndTypes) {
    const auto interface = interfaceFilter(displayGuid);
    // Header 12 bytes, class GUID 16 and one name unit 2 make 30, which alignment rounds up to 32.
    EXPECT_EQ(interface.size, 32u);
    EXPECT_EQ(interface.deviceType, 5u);
    EXPECT_EQ(interface.reserved, 0u);
    EXPECT_EQ(guidFromBytes(interface.classGuid), displayGuid);
    EXPECT_EQ(interface.name[0], u'\0');
    const auto handle = handleFilter(reinterpret_cast<os::Handle>(0x1234));
    // The handle filter contains pointers, so its size depends on their width; 56 holds for 64-bit
    // builds only.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(handle.size, 56u);
    }
    EXPECT_EQ(handle.deviceType, 6u);
    EXPECT_EQ(handle.handle, reinterpret_cast<os::Handle>(0x1234));
    EXPECT_EQ(handle.notification, nullptr);
}

TEST(BroadcastBlocks, InterfacePathsKeepTheLowByteUpperCasedAndEndWithTheBlock) {
    // Each character takes two bytes, the low one first. The byte at name + 1 is thus the high
    // half of the first unit: it turns 0x005C into 0x015C, which must still read as a backslash.
    auto block = test::interfaceBlock(audioGuid, "\\\\?\\usb#vid_1d5c&pid_01e0");
    // A unit above 0xFF keeps its low byte.
    block[offsetof(dev::BroadcastDeviceInterface, name) + 1] = 0x01;
    auto event = readInterfaceBlock(block.data());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->interfaceGuid, audioGuid);
    EXPECT_EQ(event->path, "\\\\?\\USB#VID_1D5C&PID_01E0");

    // A name without terminator ends with the size the block gives.
    block = test::interfaceBlock(audioGuid, "abcd");
    // Four bytes of name are two units, so only "ab" of "abcd" belongs to the block and AB comes
    // out, although the other characters are still in the buffer.
    std::uint32_t shortSize = offsetof(dev::BroadcastDeviceInterface, name) + 4;
    std::memcpy(block.data(), &shortSize, 4);
    event = readInterfaceBlock(block.data());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->path, "AB");

    // Eight bytes do not even cover the 12-byte header. Such a block gives no event, and neither
    // does a null pointer or a block of the handle type.
    std::uint32_t tooSmall = 8;
    std::memcpy(block.data(), &tooSmall, 4);
    EXPECT_FALSE(readInterfaceBlock(block.data()));
    EXPECT_FALSE(readInterfaceBlock(nullptr));
    const auto handle = test::handleBlock(nullptr);
    EXPECT_FALSE(readInterfaceBlock(&handle));
}

TEST_F(PnPDeviceManager, ReplaysPresentDevicesAndOpensThemForRemovalQueries) {
    if (!present("USB\\A", displayGuid, "\\\\?\\usb#a") ||
        !present("USB\\B", displayGuid, "\\\\?\\usb#b")) {
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    RecordingClient client({{displayGuid, PnPArrival | PnPQueryRemove}});
    // Both devices were present before the client came, so their arrivals are delivered from
    // within addClient, with the paths upper-cased.
    manager_.addClient(&client);
    EXPECT_EQ(client.events(),
              (std::vector<std::string>{"arrival \\\\?\\USB#A", "arrival \\\\?\\USB#B"}));
    EXPECT_EQ(calls_.opened, (std::vector<std::string>{"\\\\?\\USB#A", "\\\\?\\USB#B"}));
    // One interface filter, then one handle filter per opened device.
    EXPECT_EQ(calls_.registeredTypes, (std::vector<std::uint32_t>{5, 6, 6}));
    manager_.removeClient(&client);
}

// The client refuses every removal query it gets. Its answer therefore shows up only in the rows
// whose mask includes queries; in the other two the result stays true.
TEST_F(PnPDeviceManager, ClientsGetOnlyTheEventsTheyAskedFor) {
    struct Case {
        std::uint32_t events;
        std::vector<std::string> expected;
        bool answer;
    };
    const Case cases[] = {
        {PnPArrival, {"arrival P"}, true},
        {PnPRemoval, {"removal P"}, true},
        {PnPQueryRemove, {"query P"}, false},
        {PnPAllEvents, {"arrival P", "query P", "removal P"}, false},
    };
    for (const auto& c : cases) {
        // Fresh fakes and a fresh manager for each row keep the handle list free of handles from
        // earlier rows.
        test::FakeCalls calls;
        BasePnPDeviceManager manager(calls.registerNotification, calls.openDevice);
        RecordingClient client({{displayGuid, c.events}});
        client.allowRemoval = false;
        manager.addClient(&client);
        auto arrival = test::interfaceBlock(displayGuid, "p");
        manager.handleDeviceEvent(dev::DbtDeviceArrival, arrival.data());
        bool answer = true;
        // A query is addressed by a device handle. If the arrival opened none, there is nothing to
        // send it through and answer keeps its initial true.
        if (!calls.handles.empty()) {
            auto query = test::handleBlock(calls.handles.front());
            answer = manager.handleDeviceEvent(dev::DbtDeviceQueryRemove, &query);
        }
        // Sent even where the query was refused: a completed removal is still reported, as the
        // last row expects.
        manager.handleDeviceEvent(dev::DbtDeviceRemoveComplete, arrival.data());
        EXPECT_EQ(client.events(), c.expected) << c.events;
        EXPECT_EQ(answer, c.answer) << c.events;
        manager.removeClient(&client);
    }
}

// The second client of the class adds no system registration, and removing the first must not end
// the shared one: "x" still reaches the second client as X. The audio arrival, for which nobody
// registered, is answered with true and recorded by no client.
TEST_F(PnPDeviceManager, OneRegistrationPerClassWhileAClientRemains) {
    RecordingClient first({{displayGuid, PnPArrival}});
    RecordingClient second({{displayGuid, PnPArrival}});
    manager_.addClient(&first);
    manager_.addClient(&second);
    EXPECT_EQ(calls_.registeredTypes, (std::vector<std::uint32_t>{5}));
    manager_.removeClient(&first);
    EXPECT_TRUE(deliver(dev::DbtDeviceArrival, displayGuid, "x"));
    EXPECT_TRUE(deliver(dev::DbtDeviceArrival, audioGuid, "y"));
    EXPECT_TRUE(first.events().empty());
    EXPECT_EQ(second.events(), (std::vector<std::string>{"arrival X"}));
    manager_.removeClient(&second);
}

// One refusal among several clients is enough to deny the removal. Each client that wants queries
// has a handle of its own, so a single arrival opens two.
TEST_F(PnPDeviceManager, OneRefusalRefusesTheRemovalAndKeepsThatHandleOpen) {
    RecordingClient keeper({{displayGuid, PnPArrival | PnPQueryRemove}});
    RecordingClient yielder({{displayGuid, PnPQueryRemove}});
    keeper.allowRemoval = false;
    manager_.addClient(&keeper);
    manager_.addClient(&yielder);
    deliver(dev::DbtDeviceArrival, displayGuid, "dev");
    ASSERT_EQ(calls_.handles.size(), 2u);
    auto query = test::handleBlock(calls_.handles[0]);
    EXPECT_FALSE(manager_.handleDeviceEvent(dev::DbtDeviceQueryRemove, &query));
    // The allowing client closed its handle; the refusing one still holds its own and is asked
    // again through it.
    keeper.allowRemoval = true;
    // Both handles are tried, so the case need not know which one belongs to keeper. Just one of
    // the two queries reaches it and adds its second query event.
    for (os::Handle handle : calls_.handles) {
        auto again = test::handleBlock(handle);
        EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceQueryRemove, &again));
    }
    EXPECT_EQ(keeper.events(), (std::vector<std::string>{"arrival DEV", "query DEV", "query DEV"}));
    // Both handles are closed now: a query through either asks nobody.
    for (os::Handle handle : calls_.handles) {
        auto again = test::handleBlock(handle);
        EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceQueryRemove, &again));
    }
    EXPECT_EQ(keeper.events().size(), 3u);
    manager_.removeClient(&keeper);
    manager_.removeClient(&yielder);
}

// The client asks for all events, so a block wrongly taken for an arrival would show both in its
// event list and as an opened device. Every call has to return true, since none of them carries a
// refusal.
TEST_F(PnPDeviceManager, ForeignBlocksAndEventsChangeNothing) {
    RecordingClient client({{displayGuid, PnPAllEvents}});
    manager_.addClient(&client);
    auto handle = test::handleBlock(reinterpret_cast<os::Handle>(0x40));
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceArrival, &handle));
    // The size of 12 covers the bare header and its three 32-bit fields.
    dev::BroadcastHeader volume{12, dev::DbtDevtypVolume, 0};
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceRemoveComplete, &volume));
    auto block = test::interfaceBlock(displayGuid, "p");
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceQueryRemoveFailed, block.data()));
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceRemovePending, block.data()));
    // The right event in the wrong kind of block: a removal query counts only with a device
    // handle, so the client is not asked.
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceQueryRemove, block.data()));
    EXPECT_TRUE(manager_.handleDeviceEvent(dev::DbtDeviceArrival, nullptr));
    EXPECT_TRUE(client.events().empty());
    EXPECT_TRUE(calls_.opened.empty());
    manager_.removeClient(&client);
}

// With both platform calls failing, events fed in by hand must still be passed on. What the client
// loses is the device handle, and with it the removal queries for that device.
TEST_F(PnPDeviceManager, FailedOpensAndRegistrationsLeaveTheClientServed) {
    calls_.failRegister = true;
    calls_.failOpen = true;
    RecordingClient client({{displayGuid, PnPAllEvents}});
    manager_.addClient(&client);
    deliver(dev::DbtDeviceArrival, displayGuid, "p");
    deliver(dev::DbtDeviceRemoveComplete, displayGuid, "p");
    EXPECT_EQ(client.events(), (std::vector<std::string>{"arrival P", "removal P"}));
    manager_.removeClient(&client);
}

} // namespace
} // namespace vx::sys::win32

namespace vx::sys::win32 {
namespace {

// The address of a local variable serves as the non-null service handle that selects this variant.
// The test then plays the host and feeds the events through handleDeviceEvent.
TEST(ServicePnPDeviceEventManager, IsMadeForAServiceHandleAndFedByItsHost) {
    os::testing::resetDeviceModel();
    int serviceStatus = 0;
    auto manager = createDeviceEventManager(&serviceStatus);
    ASSERT_NE(dynamic_cast<ServicePnPDeviceEventManager*>(manager.get()), nullptr);
    EXPECT_EQ(manager->getName(), "ServicePnPDeviceEventManager");
    // The identity shows "Service Handle" sanitised.
    EXPECT_EQ(manager->getContext(), "Service_Handle");
    test::RecordingClient client({{test::displayGuid, PnPArrival | PnPRemoval}});
    manager->addClient(&client);
    auto block = test::interfaceBlock(test::displayGuid, "\\\\?\\usb#a");
    EXPECT_TRUE(manager->handleDeviceEvent(os::devices::DbtDeviceArrival, block.data()));
    EXPECT_TRUE(manager->handleDeviceEvent(os::devices::DbtDeviceRemoveComplete, block.data()));
    EXPECT_EQ(client.events(),
              (std::vector<std::string>{"arrival \\\\?\\USB#A", "removal \\\\?\\USB#A"}));
    manager->removeClient(&client);
}

} // namespace
} // namespace vx::sys::win32
