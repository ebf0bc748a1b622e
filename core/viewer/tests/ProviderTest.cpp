/*
 * Runs the viewer provider and its thread against a double of the device manager, from the arrival
 * of an output through acquiring and releasing its viewer to the output's removal. Notices about
 * devices, monitors and power take effect on the provider's thread, so the tests wait for their
 * results, while a direct call on the provider returns with its answer or its exception. Outputs
 * meant to be there from the beginning are added before the provider starts. Viewers that were
 * acquired are released before the fixture takes the provider down.
 */
#include "core/sys/errors/Exceptions.h"
#include "core/sys/power/PowerChangeNotifierHub.h"
#include "core/viewer/provider/DisplayViewerComponent.h"
#include "core/viewer/provider/NazoViewerInterface.h"
#include "core/viewer/provider/ViewerProviderController.h"
#include "core/viewer/tests/ViewerDoubles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vx::viewer::nazo {
namespace {

using namespace std::chrono_literals;

// Tests the predicate first, so a condition that already holds costs no sleep, and then again
// every 2 ms. After 20 seconds it gives up with false, which turns a hang into a failed check. The
// predicate runs on the calling thread, so data that another thread writes must be locked or
// atomic inside it.
template <class Predicate> bool waitUntil(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A control whose timing query can be made to fail, to see one failure contained.
class FailingControl : public test::FakeNazoControl {
public:
    // The flag is read at each call, so a test can switch the failure on and off while the
    // provider is running. It is atomic because the test sets it from its own thread.
    void getTimingLists(TimingLists& lists) override {
        if (fail)
            throw std::runtime_error("timings unreadable");
        test::FakeNazoControl::getTimingLists(lists);
    }
    std::atomic<bool> fail{false};
};

// The device manager as the viewers see it: outputs that come and go (announced from a thread
// of its own, as the real one does), a control per output and the power calls.
class DeviceManagerDouble : public NazoLocator,
                            public NazoControlFactory,
                            public DevicePowerControl {
public:
    // Registers a control under the id in either case; with available false the output can be
    // created but is missing from the list the provider reads at its start. Adding an output sends
    // no event, so one added later needs an announce before the provider hears of it.
    void addOutput(const std::string& id, bool available = true) {
        auto control = std::make_shared<FailingControl>();
        control->name = NazoId::fromString(id).name();
        control->timings.offered = {sys::VideoTiming(1920, 1080, 60)};
        std::lock_guard guard(lock_);
        controls_[id] = control;
        if (available)
            available_.push_back(id);
    }
    // Throws std::out_of_range for an id that was not added, which ends the test with an error
    // instead of handing it a null control.
    std::shared_ptr<FailingControl> control(const std::string& id) {
        std::lock_guard guard(lock_);
        return controls_.at(id);
    }
    // On a thread of its own, as the device-manager thread raises them.
    void announce(std::int32_t kind, const std::string& id) {
        // The join means the notification has returned before the next line of the test runs, so
        // announcements made one after another keep their order. It does not mean that the
        // provider has already acted on them.
        std::thread([this, kind, id] { notify({kind, id, ""}); }).join();
    }

    void availableDevices(std::vector<std::string>& ids) override {
        std::lock_guard guard(lock_);
        ids = available_;
    }
    std::shared_ptr<NazoControl> create(const NazoId& id, bool) override {
        // The counter goes up before the wait, which lets a test see that the thread has arrived
        // here. The wait comes before the lock: a thread held while owning it would block
        // addOutput and control on the test's side.
        if (holding) {
            ++creates;
            held.wait();
        }
        std::lock_guard guard(lock_);
        const auto found = controls_.find(id.toString());
        // An id without a control gives null and no exception.
        return found == controls_.end() ? nullptr : found->second;
    }
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    void monitorPowerOn() override { ++monitorOns; }
    void monitorPowerOff() override {}

    std::atomic<int> suspends{0};
    std::atomic<int> resumes{0};
    std::atomic<int> monitorOns{0};
    std::atomic<int> creates{0};
    std::atomic<bool> holding{false};
    // A control's creation waits for it; ready unless a test holds the thread.
    std::shared_future<void> held = readyFuture();

    // The promise may go out of scope because its value is already set and the future shares the
    // state. A wait on the result therefore returns at once, and a shared future can be waited on
    // for more than one creation.
    static std::shared_future<void> readyFuture() {
        std::promise<void> ready;
        ready.set_value();
        return ready.get_future().share();
    }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<FailingControl>> controls_;
    std::vector<std::string> available_;
};

// What the framework hears of the provider.
class ProviderEvents : public sys::EventTemplate<dez::ViewerProviderEvent>::Handler {
public:
    // Stores a copy under the lock, because the provider may raise events on its own thread while
    // the test polls heard or count.
    void handle(const sys::EventTemplate<dez::ViewerProviderEvent>::Source*,
                const dez::ViewerProviderEvent& event) override {
        std::lock_guard guard(lock_);
        events_.push_back(event);
    }
    bool heard(std::int32_t kind, const std::string& name) {
        std::lock_guard guard(lock_);
        for (const auto& event : events_) {
            if (event.kind == kind && event.viewerName == name)
                return true;
        }
        return false;
    }
    // Tells an event heard once from one heard twice, which heard cannot do.
    std::size_t count(std::int32_t kind, const std::string& name) {
        std::lock_guard guard(lock_);
        return static_cast<std::size_t>(
            std::count_if(events_.begin(), events_.end(), [&](const auto& event) {
                return event.kind == kind && event.viewerName == name;
            }));
    }
    // Called just before the step under test, so that an event of the same kind and name left over
    // from the start cannot satisfy a later wait.
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }

private:
    std::mutex lock_;
    std::vector<dez::ViewerProviderEvent> events_;
};

class ViewerProviderTest : public ::testing::Test {
protected:
    // One double serves as factory, locator and power control, and the provider gets plain
    // pointers to it and to the stores. The handler is added once the provider exists, so events
    // raised during its creation can be missed; the tests therefore poll the list of available
    // viewers to learn what was there at the start.
    void start(std::int32_t limit) {
        ViewerProviderParameters parameters;
        parameters.controls = &devices;
        parameters.locator = &devices;
        parameters.powerControl = &devices;
        parameters.viewerLimit = limit;
        parameters.powerSource = &power;
        parameters.viewerStore = &settings;
        parameters.managerStore = &managerStore;
        parameters.modeFilter = [](VideoModes&) {};
        provider = createViewerProvider(parameters);
        provider->sys::EventTemplate<dez::ViewerProviderEvent>::Source::addHandler(&events);
    }
    // The handler comes off first and the provider goes next, while the devices, stores and
    // recorder it was given are still alive. The check covers a test that ended before start had
    // made a provider.
    void TearDown() override {
        if (provider)
            provider->sys::EventTemplate<dez::ViewerProviderEvent>::Source::removeHandler(&events);
        provider.reset();
    }
    // Nothing follows the dash because these outputs answer no edid with a monitor name. Outputs
    // with a named monitor need the description from the provider's own list.
    static std::string descriptionOf(const std::string& id) { return id + " - "; }
    // Gives null when the viewer cannot be had, for example over the limit or after its device
    // went. The provider keeps ownership; what is returned goes back through releaseViewer.
    dez::IConfigurableViewer* acquire(const std::string& id) {
        return provider->acquireViewer(ViewerConfiguration(descriptionOf(id)));
    }
    bool isAvailable(const std::string& id) {
        const auto list = provider->availableViewers();
        return std::find(list.begin(), list.end(), descriptionOf(id)) != list.end();
    }

    DeviceManagerDouble devices;
    sys::EventTemplate<sys::PowerChangeEvent>::Source power;
    test::MemoryStore settings;
    test::MemoryStore managerStore;
    ProviderEvents events;
    std::unique_ptr<ViewerProviderController> provider;
};

TEST_F(ViewerProviderTest, AnswersQuestionsAboutAnAcquiredViewer) {
    devices.addOutput("USB_1a2b-1^0");
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_1a2b-1^0"); }));
    dez::IConfigurableViewer* viewer = acquire("USB_1a2b-1^0");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(provider->viewerHandle(viewer), viewer);
    EXPECT_EQ(provider->acquiredViewers(), std::vector<std::string>{descriptionOf("USB_1a2b-1^0")});

    const ViewerDescription description = provider->describeViewer(viewer);
    EXPECT_EQ(description.name, "USB_1a2b-1^0");
    EXPECT_EQ(description.productId, 0x1a2b);
    EXPECT_EQ(provider->getViewerRotation(viewer), 0);
    // The single offered timing, 1920x1080 at 60, comes back as the preferred mode at 24 bits.
    EXPECT_EQ(provider->getViewerCapabilities(viewer)->preferredMode(),
              (sys::DisplayMode{1920, 1080, 24, 60}));
    auto configuration = provider->createViewerConfiguration(viewer);
    ASSERT_NE(configuration, nullptr);
    configuration->setContentHint(ContentHint::Text);
    provider->applyViewerConfiguration(viewer, *configuration);
    // The flag can be read without waiting, since applyViewerConfiguration returns after the
    // control was told.
    EXPECT_EQ(devices.control("USB_1a2b-1^0")->drawFlags.back(), true);

    // An unknown name is no error: the answer is an empty description with the empty monitor
    // spec's year.
    const ViewerDescription none = provider->describeViewerByName("nobody");
    EXPECT_TRUE(none.name.empty());
    EXPECT_EQ(none.monitor.year, 1990);
    provider->releaseViewer(viewer);
    // Releasing null is accepted and leaves the provider as it was.
    provider->releaseViewer(nullptr);
    EXPECT_TRUE(provider->acquiredViewers().empty());
}

TEST_F(ViewerProviderTest, RefusesANullViewerAndOneItDoesNotHold) {
    start(14);
    try {
        provider->describeViewer(nullptr);
        FAIL();
    } catch (const sys::StringException& error) {
        EXPECT_EQ(error.getMessageId(), 0x80010002u);
        EXPECT_EQ(error.getText(), L"Null pointer");
    }
    EXPECT_THROW(provider->getViewerRotation(nullptr), sys::StringException);
    test::FakeNazoControl stranger;
    // The pointer leads to an object that is no viewer at all, so the provider has to look the
    // address up among those it holds and must not call through it.
    const auto* unknown = reinterpret_cast<const dez::IConfigurableViewer*>(&stranger);
    try {
        provider->getViewerRotation(unknown);
        // A StringException is the answer to a null pointer. It is caught ahead of the
        // MessageException so that it cannot be taken for the answer to an unknown viewer, which
        // has the same message id.
        FAIL();
    } catch (const sys::StringException&) {
        FAIL();
    } catch (const sys::MessageException& error) {
        EXPECT_EQ(error.getMessageId(), 0x80010002u);
    }
    // Asking for a handle is the exception to the null rule above: null goes in and null comes
    // out.
    EXPECT_EQ(provider->viewerHandle(nullptr), nullptr);
}

TEST_F(ViewerProviderTest, QueuesTheViewerOverTheLimitAndOffersItAtTheNextRelease) {
    for (const char* id : {"USB_0001-1^0", "USB_0002-1^0", "USB_0003-1^0"})
        devices.addOutput(id);
    start(2);
    // The limit of two applies to acquired viewers, not to those on offer, so three are listed.
    ASSERT_TRUE(waitUntil([&] { return provider->availableViewers().size() == 3; }));
    dez::IConfigurableViewer* first = acquire("USB_0001-1^0");
    ASSERT_NE(first, nullptr);
    dez::IConfigurableViewer* second = acquire("USB_0002-1^0");
    ASSERT_NE(second, nullptr);
    // The refusal is remembered: the provider notes that this viewer was wanted and announces it
    // once a place is free.
    EXPECT_EQ(acquire("USB_0003-1^0"), nullptr);
    // The third viewer may already have been announced at the start, and that event would end the
    // wait below before the release had any effect.
    events.clear();
    provider->releaseViewer(first);
    EXPECT_TRUE(waitUntil(
        [&] { return events.heard(dez::ViewerProviderEvent::Available, "USB_0003-1^0 - "); }));
    dez::IConfigurableViewer* third = acquire("USB_0003-1^0");
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(provider->acquiredViewers().size(), 2u);
    provider->releaseViewer(second);
    provider->releaseViewer(third);
}

TEST_F(ViewerProviderTest, FollowsTheDeviceManagersAvailabilityEvents) {
    devices.addOutput("USB_0001-1^0");
    devices.addOutput("USB_0002-1^0", false);
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0001-1^0"); }));
    // The output has a control but was not on the list read at the start, so it takes an
    // announcement to bring its viewer up.
    EXPECT_FALSE(isAvailable("USB_0002-1^0"));

    devices.announce(NazoAvailabilityEvent::Available, "USB_0002-1^0");
    EXPECT_TRUE(waitUntil([&] { return isAvailable("USB_0002-1^0"); }));
    devices.announce(NazoAvailabilityEvent::Unavailable, "USB_0002-1^0");
    EXPECT_TRUE(waitUntil([&] { return !isAvailable("USB_0002-1^0"); }));
    // A second arrival of the same id must work like the first, so nothing of the removed viewer
    // may stand in its way.
    devices.announce(NazoAvailabilityEvent::Available, "USB_0002-1^0");
    EXPECT_TRUE(waitUntil([&] { return isAvailable("USB_0002-1^0"); }));

    // An acquired viewer whose device goes is announced gone, is never handed out again, and
    // is destroyed once the framework lets it go.
    dez::IConfigurableViewer* held = acquire("USB_0001-1^0");
    ASSERT_NE(held, nullptr);
    events.clear();
    devices.announce(NazoAvailabilityEvent::Unavailable, "USB_0001-1^0");
    ASSERT_TRUE(waitUntil(
        [&] { return events.heard(dez::ViewerProviderEvent::NotAvailable, "USB_0001-1^0 - "); }));
    EXPECT_FALSE(isAvailable("USB_0001-1^0"));
    // The device is gone, yet the viewer lives on while it is held, and questions about it are
    // still answered.
    EXPECT_NO_THROW(provider->describeViewer(held));
    provider->releaseViewer(held);
    EXPECT_EQ(acquire("USB_0001-1^0"), nullptr);
    // Destruction happens on the provider's thread some time after the release, so the empty
    // description is waited for.
    EXPECT_TRUE(
        waitUntil([&] { return provider->describeViewerByName("USB_0001-1^0 - ").name.empty(); }));
}

// An adapter that is unplugged takes its monitor along: the viewer reports the monitor's loss and
// the device manager the device's, and the framework hears of it once, not a second time for a
// pairing it has already undone.
TEST_F(ViewerProviderTest, AViewerWhoseDeviceAndMonitorGoTogetherIsAnnouncedGoneOnce) {
    devices.addOutput("USB_0001-1^0");
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0001-1^0"); }));
    dez::IConfigurableViewer* held = acquire("USB_0001-1^0");
    ASSERT_NE(held, nullptr);
    events.clear();
    auto control = devices.control("USB_0001-1^0");
    NazoControlEvent lost;
    lost.kind = NazoControlEvent::MonitorDisconnected;
    // The monitor's loss is reported first and joined before the device's, which fixes the order
    // in which the two reach the provider.
    std::thread([&] { control->notify(lost); }).join();
    devices.announce(NazoAvailabilityEvent::Unavailable, "USB_0001-1^0");
    ASSERT_TRUE(waitUntil([&] { return !isAvailable("USB_0001-1^0"); }));
    ASSERT_TRUE(waitUntil(
        [&] { return events.heard(dez::ViewerProviderEvent::NotAvailable, "USB_0001-1^0 - "); }));
    // Both reports have been handled once a later call has run on the provider's thread.
    provider->describeViewerByName("USB_0001-1^0 - ");
    EXPECT_EQ(events.count(dez::ViewerProviderEvent::NotAvailable, "USB_0001-1^0 - "), 1u);
    provider->releaseViewer(held);
}

TEST_F(ViewerProviderTest, TheDevicesSettingEnablesAndDisablesOutputs) {
    devices.addOutput("USB_0001-1^0");
    devices.addOutput("USB_0002-1^0", false);
    // The section has to be filled before start, because the provider takes the outputs it lists
    // into account from the beginning. Both entries go against the device manager: the available
    // output is disabled and the missing one enabled.
    auto* listed = static_cast<test::MemoryStore*>(managerStore.child("Devices", true));
    listed->seed("USB_0001-1^0", "false");
    listed->seed("USB_0002-1^0", "true");
    start(14);
    // Enabled while not connected: the viewer exists from the start, its monitor not yet shown.
    EXPECT_EQ(provider->describeViewerByName("USB_0002-1^0 - ").name, "USB_0002-1^0");
    devices.announce(NazoAvailabilityEvent::Available, "USB_0001-1^0");
    // Announcements are handled in order: once a later one is, the disabled one was too.
    devices.addOutput("USB_0003-1^0", false);
    devices.announce(NazoAvailabilityEvent::Available, "USB_0003-1^0");
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0003-1^0"); }));
    // The output is on the device manager's list and was announced as well, and neither overrules
    // the setting.
    EXPECT_FALSE(isAvailable("USB_0001-1^0"));
    EXPECT_TRUE(provider->describeViewerByName("USB_0001-1^0 - ").name.empty());
}

// What the per-viewer interfaces hear of the provider.
class ViewerEvents : public sys::EventTemplate<NazoViewerEvent>::Handler {
public:
    void handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                const NazoViewerEvent& event) override {
        // Drops the other kinds, such as availability, so that a test can take the first stored
        // event for the one it caused.
        if (event.kind != NazoViewerEvent::MonitorModeRestricted)
            return;
        std::lock_guard guard(lock_);
        restricted_.push_back(event);
    }
    // Returns a copy made under the lock, so the caller can go through it while further events
    // come in.
    std::vector<NazoViewerEvent> restricted() {
        std::lock_guard guard(lock_);
        return restricted_;
    }

private:
    std::mutex lock_;
    std::vector<NazoViewerEvent> restricted_;
};

TEST_F(ViewerProviderTest, ARestrictedModeNamesTheMonitorOnTheAdaptersOtherAcquiredOutput) {
    // The ids are equal up to the caret and differ in the number behind it, which makes them two
    // outputs of one adapter.
    for (const char* id : {"USB_0001-1^0", "USB_0001-1^1"})
        devices.addOutput(id);
    const char* names[] = {"LEFT", "RIGHT"};
    for (int index = 0; index < 2; ++index) {
        sys::Edid edid;
        sys::makeEdid(edid,
                      sys::MonitorSpec(sys::MonitorIdentity(0x04A3, 0x1234, names[index], {}), 2020,
                                       1, 1, ""),
                      {{1920, 1080, 32, 60}}, {1920, 1080, 32, 60});
        // The edids are in place before the provider starts, so the viewers know their monitors
        // from the first look: LEFT on output 0 and RIGHT on output 1.
        devices.control("USB_0001-1^" + std::to_string(index))->edidAnswers = {edid};
    }
    start(14);
    ASSERT_TRUE(waitUntil([&] { return provider->availableViewers().size() == 2; }));
    std::vector<dez::IConfigurableViewer*> held;
    // Both outputs are acquired, since the second text names a monitor on another acquired output.
    for (const std::string& description : provider->availableViewers())
        held.push_back(provider->acquireViewer(ViewerConfiguration(description)));
    ASSERT_EQ(std::count(held.begin(), held.end(), nullptr), 0);
    ViewerEvents heard;
    provider->sys::EventTemplate<NazoViewerEvent>::Source::addHandler(&heard);
    NazoControlEvent restricted;
    restricted.kind = NazoControlEvent::MonitorModeRestricted;
    restricted.mode[0] = 1920;
    restricted.mode[1] = 1080;
    restricted.text = "limited";
    auto control = devices.control("USB_0001-1^0");
    std::thread([&] { control->notify(restricted); }).join();
    EXPECT_TRUE(waitUntil([&] { return !heard.restricted().empty(); }));
    // The handler is a local of this test and must be off the provider before it goes out of
    // scope.
    provider->sys::EventTemplate<NazoViewerEvent>::Source::removeHandler(&heard);
    ASSERT_EQ(heard.restricted().size(), 1u);
    EXPECT_EQ(heard.restricted()[0].text, "limited");
    // The event came from output 0, whose own monitor is LEFT, so the second text has to name the
    // one on output 1.
    EXPECT_EQ(heard.restricted()[0].secondText, "RIGHT");
    for (dez::IConfigurableViewer* viewer : held)
        provider->releaseViewer(viewer);
}

// The lock guards the list while the interface may still deliver. Once the handler has been
// removed, the test reads the events directly.
struct UpdateEvents : sys::EventTemplate<NazoViewerUpdateEvent>::Handler {
    void handle(const sys::EventTemplate<NazoViewerUpdateEvent>::Source*,
                const NazoViewerUpdateEvent& event) override {
        std::lock_guard guard(lock);
        events.push_back(event);
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return events.size();
    }
    std::mutex lock;
    std::vector<NazoViewerUpdateEvent> events;
};

TEST_F(ViewerProviderTest, AViewerInterfaceRelaysOnlyItsOwnViewersEvents) {
    devices.addOutput("USB_0001-1^0");
    devices.addOutput("USB_0002-1^0");
    start(14);
    ASSERT_TRUE(waitUntil([&] { return provider->availableViewers().size() == 2; }));
    dez::IConfigurableViewer* viewer = acquire("USB_0001-1^0");
    ASSERT_NE(viewer, nullptr);
    auto handle = provider->viewerInterface(provider->viewerHandle(viewer));
    // The host's interface type is narrowed to the implementation, which offers the handler list
    // and the description used here.
    auto interface = std::dynamic_pointer_cast<NazoViewerInterfaceImpl>(handle);
    ASSERT_NE(interface, nullptr);
    EXPECT_NE(interface->ddcDevice(), nullptr);
    EXPECT_EQ(interface->describe().name, "USB_0001-1^0");
    UpdateEvents updates;
    interface->addHandler(&updates);

    NazoControlEvent restricted;
    restricted.kind = NazoControlEvent::MonitorModeRestricted;
    restricted.text = "limited";
    auto other = devices.control("USB_0002-1^0");
    auto own = devices.control("USB_0001-1^0");
    // The two events are alike except for their text, so the text alone shows whose event was
    // relayed.
    NazoControlEvent elsewhere = restricted;
    elsewhere.text = "elsewhere";
    // Handled in this order on the provider thread: the other viewer's event comes first.
    std::thread([&] { other->notify(elsewhere); }).join();
    std::thread([&] { own->notify(restricted); }).join();
    // The other viewer's event was sent first, so it would already have been counted by the time
    // the own one arrives. A count that reaches one, with the text "limited", therefore proves it
    // was filtered out.
    EXPECT_TRUE(waitUntil([&] { return updates.count() == 1; }));
    interface->removeHandler(&updates);
    ASSERT_EQ(updates.events.size(), 1u);
    EXPECT_EQ(updates.events[0].kind, NazoViewerUpdateEvent::ModeRestricted);
    EXPECT_EQ(updates.events[0].text, "limited");
    // Both pointers share the interface, so both are reset to let go of it before its viewer is
    // released.
    handle.reset();
    interface.reset();
    provider->releaseViewer(viewer);
}

// The host asks DDC of a display while its adapter leaves: the viewer is destroyed on the
// provider's thread once the framework lets it go, and the interface the host still holds answers
// false instead of reaching a viewer that is gone.
TEST_F(ViewerProviderTest, DdcThroughTheInterfaceOfAViewerThatWentAnswersFalse) {
    devices.addOutput("USB_0001-1^0");
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0001-1^0"); }));
    dez::IConfigurableViewer* viewer = acquire("USB_0001-1^0");
    ASSERT_NE(viewer, nullptr);
    auto handle = provider->viewerInterface(provider->viewerHandle(viewer));
    ASSERT_NE(handle, nullptr);
    // The raw pointer belongs to the interface, and the handle kept to the end of the test keeps
    // it valid after the viewer is gone.
    tk::posixvxm::IDdcCiDisplayDevice* ddc = handle->ddcDevice();
    devices.announce(NazoAvailabilityEvent::Unavailable, "USB_0001-1^0");
    provider->releaseViewer(viewer);
    // Waits until the provider no longer knows the viewer. Without this the calls below could
    // still meet a living one and would not test the case.
    ASSERT_TRUE(
        waitUntil([&] { return provider->describeViewerByName("USB_0001-1^0 - ").name.empty(); }));
    std::uint8_t block[8] = {};
    tk::posixvxm::DdcCiRequest request;
    // The request points into the local block and does not own it, so the block has to outlive
    // both calls.
    request.block = block;
    request.length = sizeof(block);
    EXPECT_FALSE(ddc->ddcCiRead(request));
    EXPECT_FALSE(ddc->ddcCiWrite(request));
}

TEST_F(ViewerProviderTest, ASuspendReturnsOnlyOnceTheDevicesWereTold) {
    devices.addOutput("USB_0001-1^0");
    start(14);
    power.notify({sys::PowerChangeEvent::Suspend, nullptr});
    // Read without waiting on purpose: the suspend notification may return only after the device
    // manager was told, because the system can stop right after it. The resume below has no such
    // rule and is waited for.
    EXPECT_EQ(devices.suspends.load(), 1);
    power.notify({sys::PowerChangeEvent::Resume, nullptr});
    EXPECT_TRUE(waitUntil([&] { return devices.resumes.load() == 1; }));
}

TEST_F(ViewerProviderTest, PowerChangesWaitingForTheThreadAreBoundedAtAHundred) {
    devices.addOutput("USB_0001-1^0");
    devices.addOutput("USB_0002-1^0", false);
    std::promise<void> release;
    // Put in place before the start, so the provider's thread does not read the future while it is
    // being replaced. The first output is still created freely, because holding is false until the
    // test sets it.
    devices.held = release.get_future().share();
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0001-1^0"); }));
    // The thread makes the new output's viewer and waits there.
    devices.holding = true;
    devices.announce(NazoAvailabilityEvent::Available, "USB_0002-1^0");
    // From here the thread is known to sit inside create, so nothing is taken from the queue while
    // the resumes are sent.
    ASSERT_TRUE(waitUntil([&] { return devices.creates.load() == 1; }));
    // With the thread held, 150 resumes arrive and 100 are kept; the other 50 are dropped, and the
    // sender is not blocked.
    for (int i = 0; i < 150; ++i)
        power.notify({sys::PowerChangeEvent::Resume, nullptr});
    // Cleared before the promise is fulfilled, so that later creations neither wait nor raise the
    // counter.
    devices.holding = false;
    release.set_value();
    // Waiting for at least 100 lets the queue empty, so the power-on event that follows finds room
    // and is not dropped itself.
    ASSERT_TRUE(waitUntil([&] { return devices.resumes.load() >= 100; }));
    // Queued behind every resume that was kept.
    power.notify({sys::PowerChangeEvent::MonitorPowerOn, nullptr});
    ASSERT_TRUE(waitUntil([&] { return devices.monitorOns.load() == 1; }));
    // The exact number can be checked now: the power-on event has been handled, and any further
    // resume would have come before it.
    EXPECT_EQ(devices.resumes.load(), 100);
}

TEST_F(ViewerProviderTest, AFailingCommandReachesItsCallerAndTheThreadGoesOn) {
    devices.addOutput("USB_0001-1^0");
    start(14);
    ASSERT_TRUE(waitUntil([&] { return isAvailable("USB_0001-1^0"); }));
    dez::IConfigurableViewer* viewer = acquire("USB_0001-1^0");
    ASSERT_NE(viewer, nullptr);
    ViewerConfiguration other("USB_0001-1^0 - something else");
    // The configuration names another viewer. The refusal is raised on the provider's thread and
    // must arrive here, at the caller, with its type intact.
    EXPECT_THROW(provider->applyViewerConfiguration(viewer, other), sys::MessageException);
    devices.control("USB_0001-1^0")->fail = true;
    // The error from the timing query passes through unchanged, as a std::runtime_error and not as
    // one of the provider's own exceptions.
    EXPECT_THROW(provider->getViewerCapabilities(viewer), std::runtime_error);
    devices.control("USB_0001-1^0")->fail = false;
    // The same question succeeds once the control answers again, so the failed attempt left
    // nothing behind and the thread is still serving calls. The viewer also remains acquired.
    EXPECT_NE(provider->getViewerCapabilities(viewer), nullptr);
    EXPECT_EQ(provider->acquiredViewers().size(), 1u);
    provider->releaseViewer(viewer);
}

// Gives out one double for the three roles the component needs, just as the fixture does when it
// fills the parameters by hand.
class DirectorsDeviceManager : public ViewerDeviceManager {
public:
    NazoLocator& locator() override { return devices; }
    NazoControlFactory& controlFactory() override { return devices; }
    DevicePowerControl& powerControl() override { return devices; }
    DeviceManagerDouble devices;
};

TEST(DisplayViewerComponent, BuildsTheProviderTheDirectorAsksFor) {
    DirectorsDeviceManager manager;
    manager.devices.addOutput("USB_0001-1^0");
    sys::PowerChangeNotifierHub hub;
    test::MemoryStore nazoSettings;
    tk::posixvxm::ViewerProviderArguments arguments;
    arguments.deviceManager = &manager;
    arguments.viewerLimit = 14;
    arguments.powerHub = &hub;
    arguments.nazoSettings = &nazoSettings;
    auto provider = createDisplayViewerProvider(arguments);
    ASSERT_NE(provider, nullptr);
    const tk::posixvxm::ViewerInformation information =
        provider->viewerInformation("USB_0001-1^0 - ");
    EXPECT_EQ(information.name, "USB_0001-1^0");
    EXPECT_EQ(information.pid, 0x1a2bu);
    // The output is known by name, but no edid was answered, so its monitor data is marked as not
    // valid.
    EXPECT_FALSE(information.monitorValid);
    // A configuration can be made for a name that belongs to no viewer; it simply carries that
    // name as its identity.
    EXPECT_EQ(provider->newViewerConfiguration("X")->identity(), "X");
    EXPECT_EQ(provider->viewerInterface(nullptr), nullptr);
    provider.reset();

    // A device manager of the host's general type that lacks the viewer side. The component has to
    // notice this and throw, since it could get neither locator nor controls from it.
    struct OtherDeviceManager : tk::posixvxm::IDeviceManager {
    } other;
    arguments.deviceManager = &other;
    EXPECT_THROW(createDisplayViewerProvider(arguments), sys::InternalError);
}

} // namespace
} // namespace vx::viewer::nazo
