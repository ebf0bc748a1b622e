// The whole road of an adapter against the simulator in process: arrival by connection name,
// its device stack, its heads announced and opened, frames shown, monitors unplugged and
// plugged, a transport error, removal, and adapters the stack refuses.
#include "core/device/control/NazoControlFactory.h"
#include "core/device/manager/tests/ManagerWorld.h"
#include "core/device/manager/tests/SimulatedUsbAdapter.h"
#include "core/device/stack/Vx3DeviceFactory.h"
#include "core/device/tests/ShownPicture.h"
#include "core/dez/update/ICanvasViewer.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "tools/nazosim/SampleEdid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace vx::nazo::vx3::device::test {
namespace {

using NazoSource = sys::EventTemplate<NazoNotificationEvent>::Source;
using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;
using CanvasEvent = dez::update::canvasViewer::Event;

constexpr int Width = 256;
constexpr int Height = 64;

class AbsentDfu : public libfirmwareupdater::DfuInterfaceFactory {
public:
    std::unique_ptr<libfirmwareupdater::IDfuInterface> create(const std::string&) override {
        return std::make_unique<libfirmwareupdater::AbsentDfuInterface>();
    }
};

// How long a frame may take to be coded on a loaded machine under a sanitizer or wine.
constexpr auto FrameBound = std::chrono::seconds(30);

// Polls the condition for up to 10 s, running the device manager's commands meanwhile.
bool eventually(DrainedQueue& queue, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        queue.drain();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A canvas drawn as the update engine draws it: a picture of detail in every tile.
// It holds the control, so that its canvas outlives the painter's surface.
class Painter : public sys::EventTemplate<CanvasEvent>::Handler {
public:
    Painter(std::shared_ptr<Vx3NazoControl> control, std::uint32_t seed)
        : control_(std::move(control)), canvas_(control_->getDeviceWindow()) {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                words_[y * Width + x] = (((x + y + seed) & 0xFF) << 16) |
                                        ((x % 13 == 0 || y % 7 == 0 ? 30u : 200u) << 8) |
                                        ((4 * y + seed) & 0xFF);
        surface_ =
            sys::createSurface(reinterpret_cast<const std::uint8_t*>(words_), 4 * Width, Width,
                               Height, sys::FourCC("XRGB"), sys::geometry::Transform::identity());
        canvas_.addHandler(this);
        composition_.reset({0, 0, Width, Height}, 0);
        canvas_.setPlacement({0, 0, Width, Height, 0, 0, Width, Height, 0});
        canvas_.setCanvasState(composition_);
        canvas_.addSurface(0, surface_.get());
    }
    ~Painter() override {
        canvas_.removeSurface(0);
        canvas_.removeHandler(this);
    }

    bool frame(std::uint32_t number) {
        damage_.reset({0, 0, Width, Height}, {sys::DamageCell::Damaged, 0, 0});
        if (!canvas_.render(number, damage_, frame_))
            return false;
        std::unique_lock hold(lock_);
        return done_.wait_for(hold, FrameBound, [&] { return lastDone_ == number; });
    }
    // The largest colour difference between the decoded picture and this one; 256 when the
    // picture has not the canvas's size yet.
    int largestError(const encoder::test::Picture& shown) const {
        return largestColourError(words_, Width, Height, shown);
    }

    void handle(const sys::EventTemplate<CanvasEvent>::Source*, const CanvasEvent& event) override {
        if (event.kind != CanvasEvent::FrameDone)
            return;
        std::lock_guard hold(lock_);
        lastDone_ = static_cast<std::uint32_t>(event.frameNumber);
        done_.notify_all();
    }

private:
    std::shared_ptr<Vx3NazoControl> control_;
    dez::update::ICanvasViewer& canvas_;
    alignas(64) std::uint32_t words_[Width * Height] = {};
    std::unique_ptr<sys::Surface> surface_;
    sys::CompositionMap composition_;
    // The render's arguments stay unchanged until the frame is answered.
    sys::DamageMap damage_;
    dez::update::FrameInfo frame_;
    std::mutex lock_;
    std::condition_variable done_;
    std::uint32_t lastDone_ = 0;
};

// A Tindle adapter with a monitor on each of its two HDMI outputs.
nazosim::AdapterDescription twoMonitors() {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.chipFamily = 1;
    description.sku = 0x2000;
    for (std::size_t i = 0; i < description.outputs.size(); ++i) {
        description.outputs[i].presence = 3;
        description.outputs[i].edid = nazosim::sampleEdid(0);
    }
    return description;
}

class AdapterRoadTest : public ::testing::Test {
protected:
    explicit AdapterRoadTest(nazosim::AdapterDescription description = twoMonitors())
        : adapter_(std::move(description)) {
        auto stack = std::make_unique<Vx3DeviceFactory>(enforcer_, *messages_, *registrar_,
                                                        std::make_unique<DefaultSkuChecker>(),
                                                        std::make_unique<AbsentDfu>());
        manager_ = std::make_unique<DeviceManager>(
            nullptr, std::move(stack), std::make_unique<NazoControlFactoryImpl>(), queue_, hub_,
            [this](const std::string&) {
                return std::make_unique<SimulatedTransportFactory>(adapter_, &ledger_);
            },
            [](const sys::WeakIdentity&) { return true; });
        manager_->NazoSource::addHandler(&events_);
        manager_->DeviceSource::addHandler(&events_);
    }
    ~AdapterRoadTest() override { destroyManager(); }

    void destroyManager() {
        if (!manager_)
            return;
        manager_->DeviceSource::removeHandler(&events_);
        manager_->NazoSource::removeHandler(&events_);
        manager_.reset();
    }

    std::shared_ptr<Vx3NazoControl> open(std::int32_t head) {
        return std::dynamic_pointer_cast<Vx3NazoControl>(
            manager_->openDevice(NazoId("USB_sim", head), AdapterInfo(), false));
    }
    // Whether every painter's picture is what the adapter's heads show, one head each.
    bool shown(const std::vector<Painter*>& painters) {
        bool all = false;
        adapter_.withLink([&](const nazosim::PacketLink& link) {
            if (link.heads().size() < painters.size())
                return;
            all = true;
            auto head = link.heads().begin();
            for (Painter* painter : painters) {
                all = all && painter->largestError(head->second.picture()) <= 12;
                ++head;
            }
        });
        return all;
    }

    sys::assertion::AssertRecorder asserts_;
    SimulatedUsbAdapter adapter_;
    SimulatedTransportFactory::Ledger ledger_;
    PassingEnforcer enforcer_;
    // The core's, which a test may end before a device that outlives the component.
    std::unique_ptr<sys::MessageQueue> messages_ = std::make_unique<sys::MessageQueue>();
    sys::properties::PropertiesRegistrarNull noProperties_;
    std::unique_ptr<sys::properties::ThreadSafePropertiesRegistrar> registrar_ = [this] {
        auto made = std::make_unique<sys::properties::ThreadSafePropertiesRegistrar>();
        made->registrar = &noProperties_;
        return made;
    }();
    DrainedQueue queue_;
    sys::PowerChangeNotifierHub hub_;
    ComponentEvents events_;
    std::unique_ptr<DeviceManager> manager_;
};

TEST_F(AdapterRoadTest, BothHeadsAreAnnouncedAndEachShowsItsFrame) {
    manager_->onDeviceArrival("USB_sim");
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_sim^0", "appeared USB_sim^1"}));
    auto first = open(0);
    auto second = open(1);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(eventually(queue_, [&] {
        return first->getState() == viewer::nazo::nazoState::NazoConnectedWithMonitorConnected &&
               second->getState() == viewer::nazo::nazoState::NazoConnectedWithMonitorConnected;
    }));

    Painter one(first, 0);
    Painter two(second, 90);
    ASSERT_TRUE(one.frame(1));
    ASSERT_TRUE(two.frame(1));
    EXPECT_TRUE(eventually(queue_, [&] { return shown({&one, &two}); }));
}

TEST_F(AdapterRoadTest, AMonitorUnpluggedAndPluggedMovesItsControl) {
    manager_->onDeviceArrival("USB_sim");
    auto second = open(1);
    ASSERT_TRUE(second);
    using viewer::nazo::nazoState::NazoConnectedButMonitorDisconnected;
    using viewer::nazo::nazoState::NazoConnectedWithMonitorConnected;
    ASSERT_TRUE(eventually(
        queue_, [&] { return second->getState() == NazoConnectedWithMonitorConnected; }));
    adapter_.withAdapter([](nazosim::Adapter& a) { a.unplug(1); });
    EXPECT_TRUE(eventually(
        queue_, [&] { return second->getState() == NazoConnectedButMonitorDisconnected; }));
    adapter_.withAdapter([](nazosim::Adapter& a) { a.plug(1, nazosim::sampleEdid(0)); });
    EXPECT_TRUE(eventually(
        queue_, [&] { return second->getState() == NazoConnectedWithMonitorConnected; }));
}

TEST_F(AdapterRoadTest, ATransportErrorBuildsTheStackAgainUnderTheSameControls) {
    manager_->onDeviceArrival("USB_sim");
    auto first = open(0);
    ASSERT_TRUE(first);
    events_.take();
    Painter painter(first, 0);
    adapter_.breakLink();
    painter.frame(1);
    // The loss reaches the device manager's queue from the transport's thread; the adapter
    // is back before the manager acts on it.
    Strings seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        adapter_.mend();
        queue_.drain();
        seen = events_.take();
        if (seen.empty())
            adapter_.breakLink();
    }
    settle(queue_, *manager_);
    const bool lost = !seen.empty();
    const Strings rebuilt = events_.take();
    seen.insert(seen.end(), rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(seen, (Strings{"lost USB_sim", "released USB_sim", "restored USB_sim"}));
    ASSERT_TRUE(lost);
    EXPECT_EQ(open(0), first);
    ASSERT_TRUE(painter.frame(2));
    EXPECT_TRUE(eventually(queue_, [&] { return shown({&painter}); }));
}

TEST_F(AdapterRoadTest, ARemovalReleasesTheWholeStack) {
    manager_->onDeviceArrival("USB_sim");
    std::weak_ptr<Vx3NazoControl> control = open(0);
    ASSERT_FALSE(control.expired());
    ASSERT_TRUE(anyAlive(ledger_));
    events_.take();
    manager_->onDeviceRemoval("USB_sim");
    EXPECT_TRUE(control.expired());
    EXPECT_FALSE(anyAlive(ledger_));
    EXPECT_EQ(events_.take(), (Strings{"released USB_sim"}));
}

// A device can outlive its component and the whole core: a dispatcher given up on while stuck
// in a render holds its device until the render returns, maybe after the core was unloaded.
// Its destruction then reaches neither the core's message queue nor its registrar, both gone
// (AddressSanitizer: heap-use-after-free in the properties' unregistration before the mend).
TEST_F(AdapterRoadTest, ADeviceLetGoAfterTheCoreIsGoneTouchesNothingOfTheCore) {
    manager_->onDeviceArrival("USB_sim");
    auto control = open(0);
    ASSERT_TRUE(control);
    destroyManager();
    registrar_.reset();
    messages_.reset();
    ASSERT_TRUE(anyAlive(ledger_)) << "the control holds the device";
    control.reset();
    EXPECT_FALSE(anyAlive(ledger_)) << "the device is destroyed all the same";
}

class RefusedAdapterTest : public AdapterRoadTest {
protected:
    explicit RefusedAdapterTest(nazosim::AdapterDescription description)
        : AdapterRoadTest(std::move(description)) {}
    void expectRefused() {
        manager_->onDeviceArrival("USB_sim");
        manager_->service();
        EXPECT_TRUE(events_.take().empty());
        EXPECT_FALSE(open(0));
        EXPECT_FALSE(anyAlive(ledger_));
    }
};

class TooLittleMemoryTest : public RefusedAdapterTest {
protected:
    TooLittleMemoryTest() : RefusedAdapterTest(withMemory(64u << 20)) {}
    static nazosim::AdapterDescription withMemory(std::uint32_t bytes) {
        // A Korren adapter: its heads need memory of their own (a Tindle's do not).
        nazosim::AdapterDescription description = twoMonitors();
        description.chipFamily = 2;
        description.sku = 0x3000;
        description.memorySize = bytes;
        return description;
    }
};

TEST_F(TooLittleMemoryTest, IsRefusedForGood) {
    expectRefused();
}

class UnknownModelTest : public RefusedAdapterTest {
protected:
    UnknownModelTest() : RefusedAdapterTest(withSku(0x7777)) {}
    static nazosim::AdapterDescription withSku(std::uint32_t sku) {
        nazosim::AdapterDescription description = twoMonitors();
        description.sku = sku;
        return description;
    }
};

TEST_F(UnknownModelTest, IsRefusedForGood) {
    expectRefused();
    const std::vector<std::uint8_t> messages = messages_->receiveAll();
    EXPECT_NE(std::find(messages.begin(), messages.end(), DeviceStackMessage::ModelRefused),
              messages.end());
}

} // namespace
} // namespace vx::nazo::vx3::device::test
