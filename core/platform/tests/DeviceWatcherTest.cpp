#include "core/platform/upnp/DeviceWatcher.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/ThreadSanitizer.h"
#include "os/Testing.h"
#include "os/UpnpSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace vx::sys::upnp {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char TestDeviceType[] = "urn:vextrel-com:device:LoopbackDisplay:1";

class DiscoverRecorder : public EventTemplate<DiscoverEvent>::Handler {
public:
    void handle(const EventTemplate<DiscoverEvent>::Source*, const DiscoverEvent& event) override {
        std::lock_guard guard(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // The first event of that kind for the device, waiting up to the time.
    std::optional<DiscoverEvent> waitFor(std::uint32_t kind, const std::string& udn,
                                         std::chrono::seconds time) {
        std::unique_lock guard(lock_);
        std::optional<DiscoverEvent> found;
        changed_.wait_for(guard, time, [&] {
            for (const DiscoverEvent& event : events_) {
                const std::string name =
                    event.device ? event.device->getUniqueDeviceName() : event.uniqueDeviceName;
                if (event.kind == kind && name == udn) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    std::size_t count() {
        std::lock_guard guard(lock_);
        return events_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<DiscoverEvent> events_;
};

class DeviceWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::setUpnpInterfaces({"lo"}))
            GTEST_SKIP() << "the device finder searches every interface here, not the loopback "
                            "interface alone";
    }
    void TearDown() override { os::testing::setUpnpInterfaces({}); }
};

TEST_F(DeviceWatcherTest, ADeviceThatArrivesAndLeavesIsReported) {
    // The responder and the watcher meet inside GLib, whose own locks the thread sanitizer does
    // not see.
    if (sys::underThreadSanitizer)
        GTEST_SKIP() << "GLib's locks are invisible to the thread sanitizer";
    const std::string udn =
        "uuid:5e3c0a1e-0000-4000-8000-" +
        std::to_string(100000000000 + Clock::now().time_since_epoch().count() % 100000000000);
    os::testing::UpnpResponder responder(TestDeviceType, udn, "Loopback display");
    ASSERT_TRUE(responder.announced());

    const auto watcher = DeviceWatcher::create(TestDeviceType);
    DiscoverRecorder recorder;
    {
        EventTemplate<DiscoverEvent>::Listen listen(&recorder, watcher.get());
        const auto added =
            recorder.waitFor(DiscoverEvent::DeviceAdded, udn, std::chrono::seconds(15));
        ASSERT_TRUE(added) << "the device was not found";
        ASSERT_TRUE(added->device);
        EXPECT_TRUE(added->uniqueDeviceName.empty());
        EXPECT_EQ(added->device->getFriendlyName(), "Loopback display");
        EXPECT_EQ(added->device->getType(), TestDeviceType);
        EXPECT_EQ(added->device->getModelName(), "Responder");
        EXPECT_EQ(added->device->getSerialNumber(), "");
        EXPECT_FALSE(added->device->hasChildren());

        responder.withdraw();
        const auto removed =
            recorder.waitFor(DiscoverEvent::DeviceRemoved, udn, std::chrono::seconds(15));
        ASSERT_TRUE(removed) << "the removal was not seen";
        EXPECT_FALSE(removed->device);
    }
}

// On every backend, whether the platform's search starts or not. The release waits for a search
// start that is under way; under wine the first start in a new prefix can take seconds on a
// loaded machine, so the bound only tells a release that ends from one that hangs.
TEST(DeviceWatcher, AWatcherReleasedAtOnceEndsItsThread) {
    const auto start = Clock::now();
    DeviceWatcher::create(TestDeviceType).reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
}

TEST_F(DeviceWatcherTest, ASearchThatCannotStartIsRetriedUntilReleased) {
    os::testing::setUpnpInterfaces({"vxnosuchif0"});
    const auto watcher = DeviceWatcher::create(TestDeviceType);
    DiscoverRecorder recorder;
    {
        EventTemplate<DiscoverEvent>::Listen listen(&recorder, watcher.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(recorder.count(), 0u);
    }
    const auto start = Clock::now();
    const_cast<std::unique_ptr<DeviceWatcher>&>(watcher).reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1500));
}

// A type the platform cannot hold as its search text would fail every start for ever: it is
// refused when the watcher is made, with the platform's out-of-memory result.
TEST(DeviceWatcher, ATypeThePlatformCannotHoldIsRefusedAtOnce) {
    const std::string type = "urn:vextrel-com:device:\xC0\xFF:1";
    if (os::upnp::isSearchableType(type))
        GTEST_SKIP() << "this platform's code page converts every byte";
    try {
        DeviceWatcher::create(type);
        ADD_FAILURE() << "a watcher was made";
    } catch (const SystemErrorCodeException& error) {
        EXPECT_EQ(error.getErrorCode(), 0x8007000Eu);
    }
}

} // namespace
} // namespace vx::sys::upnp
