// Two first-generation devices of one medium, one of which never opens, driven from their own
// drawing threads while a thread of the test serves as the device manager's: the working device
// draws every frame, and the Nazo manager is reached from the device manager's thread alone.

#include "core/legacy/links/IDeviceI2c.h"
#include "core/manager/legacy/Da2VadedaManager.h"
#include "core/manager/legacy/DeviceDraw.h"
#include "core/manager/legacy/tests/FirstGenDoubles.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/properties/PropertiesRegistrar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace vx;
using namespace vx::nazo;
using namespace vx::nazo::test;

namespace component_threads_test {

// Every call is checked against the thread that owns the manager; "USB_bad" is present and free
// but never opens.
class OwnedNazoManager : public NazoManager {
public:
    void own() {
        std::lock_guard guard(lock_);
        owner_ = std::this_thread::get_id();
    }
    void start() override {}
    std::vector<AdapterInfo> listDevices(std::uint32_t) override { return {}; }
    AdapterInfo describeDevice(const std::string& name) override {
        check();
        AdapterInfo info;
        info.name = name;
        return info;
    }
    bool isPresent(const std::string&) override {
        check();
        return true;
    }
    std::unique_ptr<Nazo> openDevice(const std::string& name, bool,
                                     FacadeRemovalCallback) override {
        check();
        if (name == "USB_bad") {
            ++badOpens;
            throw sys::ErrorCodeException(5);
        }
        return std::make_unique<RecordingFacade>(goodLog);
    }
    void closeDevice(const std::string&) override { check(); }

    std::atomic<int> foreignCalls{0};
    std::atomic<int> badOpens{0};
    // Written under the good device's lock only.
    std::shared_ptr<FacadeLog> goodLog = std::make_shared<FacadeLog>();

private:
    void check() {
        std::lock_guard guard(lock_);
        if (std::this_thread::get_id() != owner_)
            ++foreignCalls;
    }
    std::mutex lock_;
    std::thread::id owner_;
};

} // namespace component_threads_test

using namespace component_threads_test;

TEST(Da2VadedaManagerThreads, AFailingDeviceHoldsUpNeitherTheOtherNorTheDeviceManager) {
    constexpr int frames = 300;
    OwnedNazoManager manager;
    test::NoRegistrar registrar;
    sys::properties::ThreadSafePropertiesRegistrar locked{{}, &registrar};
    std::shared_ptr<NazoControl> good;
    std::shared_ptr<NazoControl> bad;
    std::promise<void> opened;
    std::atomic<bool> drawn{false};
    std::atomic<bool> finished{false};
    std::atomic<int> ticks{0};

    std::thread deviceManager([&] {
        manager.own();
        auto queue = sys::CommandQueue::create("DeviceManager");
        auto component = Da2VadedaManagerFactory(nullptr, locked).create(manager, *queue);
        good = component->openDevice({"USB_good", 0}, {}, false);
        bad = component->openDevice({"USB_bad", 0}, {}, false);
        opened.set_value();
        while (!finished) {
            queue->getWaitable().wait(2000);
            queue->runAll();
            component->service();
            ++ticks;
        }
        good.reset();
        bad.reset();
        queue->runAll();
        component.reset();
    });
    opened.get_future().wait();
    ASSERT_EQ(good->getState(), 3);
    ASSERT_EQ(bad->getState(), 2);

    std::thread badDrawing([&] {
        auto& draw = dynamic_cast<DeviceDraw&>(*bad);
        while (!drawn) {
            draw.fillRect({0, 0, 8, 8}, 0xFF);
            draw.syncDrawing(false, true);
            std::vector<std::uint8_t> bytes(4);
            dynamic_cast<IDeviceI2c&>(*bad).readI2c(0x50, bytes);
        }
    });
    auto& draw = dynamic_cast<DeviceDraw&>(*good);
    for (int frame = 0; frame < frames; ++frame) {
        draw.fillRect({0, 0, 8, 8}, static_cast<std::uint32_t>(frame));
        draw.syncDrawing(false, true);
    }
    // Fills only after the bad device was asked for several times.
    while (manager.badOpens.load() < 2)
        std::this_thread::yield();
    drawn = true;
    badDrawing.join();
    finished = true;
    deviceManager.join();

    EXPECT_EQ(manager.foreignCalls.load(), 0) << "the Nazo manager left its thread";
    int fills = 0;
    for (const std::string& call : manager.goodLog->calls)
        fills += call == "fill" ? 1 : 0;
    EXPECT_EQ(fills, frames + 1) << "every frame and the clear at the connect";
    EXPECT_GT(ticks.load(), 0);
}
