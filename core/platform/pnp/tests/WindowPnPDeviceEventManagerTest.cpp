/*
 * Tests the window-based event manager end to end: the device model raises notifications, the
 * manager's own thread receives them through its window, and a client records them. Since delivery
 * happens on another thread, the test waits for the first event before it looks at results. A
 * second test covers starting and stopping.
 */
#include "core/platform/pnp/WindowPnPDeviceEventManager.h"
#include "core/platform/devinfo/tests/DeviceSeeds.h"
#include "core/platform/pnp/Win32PnPDeviceEventManager.h"
#include "core/platform/pnp/tests/PnPTestSupport.h"
#include "core/sys/threads/Thread.h"
#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

using test::displayGuid;
using test::RecordingClient;

// Records the thread each event arrives on.
class ThreadRecordingClient : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
    void onArrival(const GUID& guid, const std::string& path) override {
        // Stored before the base class records the event under its lock, so a test that has waited
        // for the event reads a finished name.
        threadName = Thread::currentName();
        RecordingClient::onArrival(guid, path);
    }
    std::string threadName;
};

TEST(WindowPnPDeviceEventManager, DeliversTheModelsNotificationsOnItsOwnThread) {
    os::testing::resetDeviceModel();
    auto manager = createDeviceEventManager(nullptr);
    ASSERT_NE(dynamic_cast<WindowPnPDeviceEventManager*>(manager.get()), nullptr);
    ThreadRecordingClient client({{displayGuid, PnPAllEvents}});
    manager->addClient(&client);

    const std::string path = "\\\\?\\usb#vid_1d5c&pid_0100#7";
    const os::testing::SeedDevice device =
        sys::test::deviceWithInterface("USB\\VID_1D5C&PID_0100\\7", displayGuid, path);
    if (!os::testing::addDevice(device)) {
        manager->removeClient(&client);
        GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
    }
    ASSERT_TRUE(client.waitForEvents(1));
    EXPECT_EQ(client.events()[0], "arrival \\\\?\\USB#VID_1D5C&PID_0100#7");
    // Finding the text at position 0 is a prefix test, so the thread name may go on after it.
    EXPECT_EQ(client.threadName.rfind("WindowPnPDeviceEventManager", 0), 0u) << client.threadName;
    std::size_t open = 0;
    ASSERT_TRUE(os::testing::openHandleCount(path, open));
    // The client asked for removal queries, so the manager keeps the device open.
    EXPECT_EQ(open, 1u);

    // A refusal reaches the system as the window's answer.
    client.allowRemoval = false;
    bool allowed = true;
    ASSERT_TRUE(os::testing::queryRemoveDevice(device.instanceId, allowed));
    EXPECT_FALSE(allowed);
    client.allowRemoval = true;
    // Agreeing makes the manager close its handle, as the count of 0 below confirms; an open one
    // would stand in the way of the removal.
    ASSERT_TRUE(os::testing::queryRemoveDevice(device.instanceId, allowed));
    EXPECT_TRUE(allowed);
    ASSERT_TRUE(os::testing::openHandleCount(path, open));
    EXPECT_EQ(open, 0u);

    ASSERT_TRUE(os::testing::removeDevice(device.instanceId));
    // Read without waiting, so this relies on the removal having been handled by the time
    // removeDevice returns.
    EXPECT_EQ(client.events().back(), "removal \\\\?\\USB#VID_1D5C&PID_0100#7");
    manager->removeClient(&client);
    std::size_t registered = 0;
    ASSERT_TRUE(os::testing::interfaceNotificationCount(registered));
    EXPECT_EQ(registered, 0u);
    manager.reset();
    os::testing::resetDeviceModel();
}

TEST(WindowPnPDeviceEventManager, EndsItsThreadWhenDestroyed) {
    // Each round joins the thread in the destructor, so one that failed to end would hang the test
    // here. The window can be checked at once because the constructor waits for it.
    for (int round = 0; round < 3; ++round) {
        WindowPnPDeviceEventManager manager;
        EXPECT_NE(manager.window(), nullptr);
        EXPECT_TRUE(manager.handleDeviceEvent(0x8000, nullptr));
    }
}

} // namespace
} // namespace vx::sys::win32
