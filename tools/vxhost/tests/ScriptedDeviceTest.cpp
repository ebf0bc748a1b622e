// The scripted device as a host's USB stack: what it does with transfers when its device leaves,
// and when the adapter behind it takes no more; and the port that hands its bytes to the adapter.
#include "tools/vxhost/ScriptedDevice.h"
#include "tools/vxhost/AdapterPort.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include "os/Event.h"
#include "os/Handle.h"
#include "os/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vx::host {
namespace {

// A transfer record of the core's, with its event.
struct Record {
    Record() : event(os::createEvent(true, false, "")) {
        completion = {event.get(), 0, nullptr, 0, -1};
    }
    bool ended() const { return os::waitForSingleObject(event.get(), 0) == os::WaitObject0; }

    os::OwnedHandle event;
    _MUXCOREDDI_COMPLETION completion;
};

TEST(ScriptedDevice, ALeavingDeviceEndsWhatIsPendingAndItsPipesAreGone) {
    const _MUXCOREDDI_USB services = scriptedUsbServices();
    auto device = std::make_unique<ScriptedDevice>(vx3AdapterScript(0x01AB, u"GONE1"));
    void* in = nullptr;
    void* out = nullptr;
    ASSERT_EQ(device->getPipe(vx3_adapter::ManagementIn, &in), 0);
    ASSERT_EQ(device->getPipe(vx3_adapter::ManagementOut, &out), 0);
    device->setCompletionDelay(std::chrono::hours(1));
    std::uint8_t buffer[64] = {};
    Record reading;
    Record writing;
    ASSERT_GT(services.pfnSubmitRead(in, buffer, sizeof buffer, &reading.completion), 0);
    ASSERT_GT(services.pfnSubmitWrite(out, buffer, sizeof buffer, &writing.completion), 0);
    EXPECT_FALSE(reading.ended());

    device.reset();
    for (const Record* record : {&reading, &writing}) {
        EXPECT_TRUE(record->ended());
        EXPECT_EQ(record->completion.status, ScriptedDevice::RemovedStatus);
        EXPECT_EQ(record->completion.bytesTransferred, 0);
    }
    // The pipes of the device that left are never read again: the calls answer "gone".
    Record late;
    EXPECT_EQ(services.pfnSubmitWrite(out, buffer, sizeof buffer, &late.completion),
              ScriptedDevice::RemovedStatus);
    EXPECT_EQ(services.pfnAbortPipe(in), ScriptedDevice::RemovedStatus);
    EXPECT_EQ(services.pfnSubmitRead(nullptr, buffer, sizeof buffer, &late.completion), -22);
}

TEST(ScriptedDevice, ADeviceLeavesOnlyOnceTheCallsMadeOnItHaveReturned) {
    const _MUXCOREDDI_USB services = scriptedUsbServices();
    std::mutex lock;
    std::condition_variable changed;
    bool inCall = false;
    bool answer = false;
    DeviceScript script = vx3AdapterScript(0x01AB, u"CALL1");
    // A control request the adapter answers only when the test lets it.
    script.control = [&](const SetupPacket&, void*, std::uint16_t& moved) {
        std::unique_lock guard(lock);
        inCall = true;
        changed.notify_all();
        changed.wait(guard, [&] { return answer; });
        moved = 0;
        return 0;
    };
    auto device = std::make_unique<ScriptedDevice>(std::move(script));
    void* const hostDevice = device->hostDevice();
    const std::uint8_t setup[8] = {0xC0, 0x01, 0, 0, 0, 0, 0, 0};
    std::uint16_t moved = 0;
    std::int32_t called = -1;
    std::thread core(
        [&] { called = services.pfnControlTransfer(hostDevice, setup, nullptr, &moved, 1000); });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return inCall; });
    }
    std::atomic<bool> gone{false};
    std::thread host([&] {
        device.reset();
        gone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(gone) << "the device went while a call on it was under way";
    {
        std::lock_guard guard(lock);
        answer = true;
    }
    changed.notify_all();
    core.join();
    host.join();
    EXPECT_EQ(called, 0);

    // Once it has left, the calls on it answer "gone" without reading it.
    void* pipe = nullptr;
    EXPECT_EQ(services.pfnControlTransfer(hostDevice, setup, nullptr, &moved, 1000),
              ScriptedDevice::RemovedStatus);
    EXPECT_EQ(services.pfnGetPipe(hostDevice, vx3_adapter::ManagementIn, &pipe),
              ScriptedDevice::RemovedStatus);
}

TEST(ScriptedDevice, AFullSinkHoldsTheWritesInOrderUntilItHasRoom) {
    std::mutex lock;
    std::vector<std::uint8_t> taken;
    bool room = false;
    DeviceScript script = vx3AdapterScript(0x01AB, u"FULL1");
    script.outSink = [&](std::uint8_t, const std::uint8_t* bytes, std::size_t size,
                         std::chrono::steady_clock::time_point) {
        std::lock_guard guard(lock);
        if (!room && !taken.empty())
            return false;
        taken.insert(taken.end(), bytes, bytes + size);
        return true;
    };
    ScriptedDevice device(std::move(script));
    void* out = nullptr;
    ASSERT_EQ(device.getPipe(vx3_adapter::ManagementOut, &out), 0);
    std::uint8_t bytes[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    Record records[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(device.submit(out, bytes[i], 2, &records[i].completion, false), 0);

    // The first is taken; the second finds no room and the third waits behind it.
    EXPECT_TRUE(records[0].ended());
    EXPECT_FALSE(records[1].ended());
    EXPECT_FALSE(records[2].ended());
    EXPECT_EQ(device.pendingTransfers(), 2u);
    {
        std::lock_guard guard(lock);
        room = true;
    }
    device.sinkReady();
    ASSERT_TRUE(device.waitIdle(std::chrono::seconds(10)));
    for (const Record& record : records)
        EXPECT_EQ(record.completion.bytesTransferred, 2);
    std::lock_guard guard(lock);
    EXPECT_EQ(taken, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

// An adapter decodes each head's endpoint on its own: a head busy with a large frame does not
// hold up the stream of the other head, whose bytes arrive on an endpoint of their own.
TEST(AdapterPort, HandsAnEndpointsBytesOverWhileAnotherEndpointsAreStillBeingTaken) {
    std::mutex lock;
    std::condition_variable changed;
    bool lowReleased = false;
    std::set<std::uint8_t> taken;
    AdapterPort port(
        u"LANES1",
        [&](std::uint8_t endpoint, const std::uint8_t*, std::size_t) {
            std::unique_lock guard(lock);
            taken.insert(endpoint);
            changed.notify_all();
            if (endpoint == vx3_adapter::LowHeadsOut)
                changed.wait(guard, [&] { return lowReleased; });
        },
        nullptr);
    const _MUXCOREDDI_USB services = scriptedUsbServices();
    void* low = nullptr;
    void* high = nullptr;
    ASSERT_EQ(port.device().getPipe(vx3_adapter::LowHeadsOut, &low), 0);
    ASSERT_EQ(port.device().getPipe(vx3_adapter::HighHeadsOut, &high), 0);
    std::uint8_t bytes[512] = {};
    Record lowWrite;
    Record highWrite;
    ASSERT_GT(services.pfnSubmitWrite(low, bytes, sizeof bytes, &lowWrite.completion), 0);
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10),
                                     [&] { return taken.count(vx3_adapter::LowHeadsOut) != 0; }));
    }
    ASSERT_GT(services.pfnSubmitWrite(high, bytes, sizeof bytes, &highWrite.completion), 0);
    bool highTaken = false;
    {
        std::unique_lock guard(lock);
        highTaken = changed.wait_for(guard, std::chrono::seconds(10),
                                     [&] { return taken.count(vx3_adapter::HighHeadsOut) != 0; });
        lowReleased = true;
    }
    changed.notify_all();
    EXPECT_TRUE(highTaken) << "the high heads' bytes waited for the low heads' to be taken";
    EXPECT_TRUE(port.waitHandedOver(std::chrono::seconds(10)));
}

} // namespace
} // namespace vx::host
