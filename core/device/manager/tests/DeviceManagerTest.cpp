// The device-manager component over devices and controls that record what is done to them.
#include "core/device/manager/DeviceManagerFactory.h"
#include "core/device/manager/tests/ManagerWorld.h"
#include "core/legacy/tests/network/NetworkSwitch.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/async/TransferWaitBound.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/transport/tests/TransportWorld.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vx::nazo::vx3::device::test {
namespace {

using NazoSource = sys::EventTemplate<NazoNotificationEvent>::Source;
using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;

// Fills the manager's transport maker where no adapter is wanted: its transports are null and the
// opened device is an empty identity. A test that needs an arrival gives one through plug.
class NoTransports : public transport::TransportFactory {
public:
    std::unique_ptr<transport::Transport> createTransport() override { return nullptr; }
    std::unique_ptr<transport::Transport> createKorrenTransport() override { return nullptr; }
    std::unique_ptr<transport::Transport>
    createKorrenTransport(std::unique_ptr<transport::Transport>) override {
        return nullptr;
    }
    sys::WeakIdentity openedDevice() const override { return {}; }
};

// The test's own thread plays the component's thread: it calls the manager and drains queue_, so
// that what another thread posts takes effect at a point the test chooses. Fakes stand in for the
// device stack and the controls, and record builds, calls and events for the checks.
class DeviceManagerTest : public ::testing::Test {
protected:
    DeviceManagerTest() {
        auto devices = std::make_unique<FakeDeviceFactory>();
        // Kept before the ownership moves into the manager. It must not be used once destroy has
        // run, so a test that goes on fetches what it needs first or points it at a new factory.
        devices_ = devices.get();
        manager_ = std::make_unique<DeviceManager>(
            nullptr, std::move(devices), std::make_unique<FakeControlFactory>(journal_), queue_,
            hub_, [](const std::string&) { return std::make_unique<NoTransports>(); },
            [this](const sys::WeakIdentity& arrival) {
                // Compares identities, not names: once a name has been plugged a second time, the
                // arrival of its first plug is no longer found, although bus_ still has an entry
                // under that name.
                return std::any_of(bus_.begin(), bus_.end(), [&arrival](const auto& plugged) {
                    return arrival.isOf(plugged.second);
                });
            });
        manager_->NazoSource::addHandler(&events_);
        manager_->DeviceSource::addHandler(&events_);
    }
    ~DeviceManagerTest() override { destroy(); }

    // May run twice, from a test and again from the destructor. The handlers go first, so events_
    // hears nothing of the manager's own teardown and a test must not expect a "released" event
    // from it.
    void destroy() {
        if (!manager_)
            return;
        manager_->DeviceSource::removeHandler(&events_);
        manager_->NazoSource::removeHandler(&events_);
        manager_.reset();
    }
    std::shared_ptr<FakeControl> open(const std::string& name, std::int32_t head,
                                      bool persistent = false) {
        return std::dynamic_pointer_cast<FakeControl>(
            manager_->openDevice(NazoId(name, head), AdapterInfo(), persistent));
    }
    // Counts attempts, not successes: a build that answered NotNow or NotUsable, or that threw, is
    // counted as well.
    std::size_t builds(const std::string& name) const {
        return static_cast<std::size_t>(
            std::count(devices_->created.begin(), devices_->created.end(), name));
    }
    // Needed wherever a lost device is built again: a single drain merely starts the attempt on
    // the rebuilder's thread, and its outcome has to be waited for and then handled on this one.
    void settle() { test::settle(queue_, *manager_); }
    // The colon is part of the comparison, so that "USB_a^1" does not match an entry of
    // "USB_a^10". The entry "USB_a^0:lock" comes back as "lock".
    Strings journalOf(const std::string& id) {
        Strings calls;
        for (const std::string& entry : journal_)
            if (entry.compare(0, id.size() + 1, id + ":") == 0)
                calls.push_back(entry.substr(id.size() + 1));
        // Drops the entries of the other controls too, so the next call sees just what was
        // recorded after this one, whichever control it asks for.
        journal_.clear();
        return calls;
    }
    // The name's adapter comes onto the bus: its devices are built on this arrival.
    void plug(const std::string& name) {
        // A new object for each plug, even of the same name, so that an identity taken from an
        // earlier plug does not match this one.
        bus_[name] = std::make_shared<int>();
        devices_->arrivals[name] = sys::WeakIdentity(bus_[name]);
    }
    void power(sys::PowerChangeEvent::Type type) {
        sys::PowerChangeEvent event;
        event.type = type;
        hub_.notify(event);
    }

    sys::assertion::AssertRecorder asserts_;
    Strings journal_;
    DrainedQueue queue_;
    sys::PowerChangeNotifierHub hub_;
    ComponentEvents events_;
    FakeDeviceFactory* devices_ = nullptr;
    // The bus devices on the bus, by name.
    std::map<std::string, std::shared_ptr<int>> bus_;
    // Declared after the journal, queue, hub and event recorder that it works with, so that they
    // are still there when it is destroyed.
    std::unique_ptr<DeviceManager> manager_;
};

// A device that a viewer still holds after the component went (a panel's button report, say)
// posts nothing into the component's queue, which is gone with it.
TEST_F(DeviceManagerTest, ADeviceThatOutlivesTheComponentPostsNothingIntoItsQueue) {
    // No arrival came before: opening a head of a name that has no device builds one. The control
    // then keeps that device alive past destroy.
    auto control = open("USB_a", 0);
    ASSERT_TRUE(control);
    sys::ICommandQueueWriter* given = devices_->queues["USB_a"];
    ASSERT_NE(given, nullptr);
    destroy();
    // Takes out whatever the teardown may have posted, so that the 0 below speaks of the one post
    // made after the manager has gone.
    queue_.drain();
    given->post(sys::FunctorCommand::create([] {}));
    EXPECT_EQ(queue_.drain(), 0u);
    control.reset();
}

TEST_F(DeviceManagerTest, AnArrivalAnnouncesEveryHeadInOrderAndSetsTheDeviceGoing) {
    devices_->headCounts["USB_a"] = 3;
    manager_->onDeviceArrival("USB_a");
    EXPECT_EQ(events_.take(),
              (Strings{"appeared USB_a^0", "appeared USB_a^1", "appeared USB_a^2"}));
    FakeDevice* device = devices_->device("USB_a");
    ASSERT_NE(device, nullptr);
    // Both were done by the arrival itself, as no head has been opened yet.
    EXPECT_EQ(device->reapplied, 1);
    EXPECT_EQ(device->traces, 1);

    manager_->onDeviceArrival("USB_a");
    EXPECT_EQ(builds("USB_a"), 1u) << "one live device per name";
}

TEST_F(DeviceManagerTest, OutcomesDecideWhetherAnArrivalIsTriedAgain) {
    devices_->outcomes["USB_later"] = DeviceOutcome::NotNow;
    devices_->outcomes["USB_never"] = DeviceOutcome::NotUsable;
    manager_->onDeviceArrival("USB_later");
    manager_->onDeviceArrival("USB_never");
    manager_->onDeviceArrival("USB_later");
    manager_->service();
    manager_->service();
    // The two arrivals of the name make 2 builds and the two services 2 more. The name that was
    // NotUsable is left out by both services and stays at 1.
    EXPECT_EQ(builds("USB_later"), 4u) << "twice on arrival, then at every service";
    EXPECT_EQ(builds("USB_never"), 1u);

    // Without an entry the fake builds a usable device. The next service makes build 5 and
    // announces the heads; the one after it finds nothing waiting, so the count stays at 5.
    devices_->outcomes.erase("USB_later");
    manager_->service();
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_later^0", "appeared USB_later^1"}));
    manager_->service();
    EXPECT_EQ(builds("USB_later"), 5u);

    manager_->onDeviceArrival("USB_never");
    EXPECT_EQ(builds("USB_never"), 2u) << "a new arrival is tried again";
}

// An adapter plugged in again is built at once, while a viewer still holds the device of its
// previous arrival (the viewers let go on their own thread, behind the other adapters'
// requests): the arrival waited for that device's teardown, 1-4 s in the soak. The previous
// device, let go later on a viewer's thread, is destroyed on the component's thread and leaves
// the new one alone.
TEST_F(DeviceManagerTest, AnArrivalIsBuiltWhileAViewerStillHoldsThePreviousDevice) {
    manager_->onDeviceArrival("USB_a");
    auto held = open("USB_a", 0);
    ASSERT_TRUE(held);
    manager_->onDeviceRemoval("USB_a");
    // Clears the "appeared" events. "released" is not due yet: it is raised when the held device
    // is destroyed, at the end of the test.
    events_.take();
    FakeDevice* previous = devices_->device("USB_a");
    ASSERT_NE(previous, nullptr) << "the viewer's control still holds it";
    EXPECT_FALSE(open("USB_a", 0)) << "no device is built beside the held one but an arrival";

    manager_->onDeviceArrival("USB_a");
    EXPECT_EQ(builds("USB_a"), 2u);
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_a^0", "appeared USB_a^1"}));
    const auto control = open("USB_a", 0);
    ASSERT_TRUE(control);
    EXPECT_NE(control, held);

    std::thread viewer([&held] { held.reset(); });
    viewer.join();
    // Dropping the last reference on the viewer's thread has only posted the destruction; this
    // drain runs it here. No build follows, because the name already has its new device.
    queue_.drain();
    EXPECT_EQ(events_.take(), (Strings{"released USB_a"}));
    EXPECT_EQ(devices_->destroyedOn->threads.at("USB_a"), std::this_thread::get_id());
    EXPECT_TRUE(control->hasDevice());
    EXPECT_NE(devices_->device("USB_a"), nullptr) << "the new device stays";
    EXPECT_EQ(builds("USB_a"), 2u);
}

// A viewer that lets a removed device go does not run its teardown, which talks to the adapter:
// the component's thread does.
TEST_F(DeviceManagerTest, ADeviceAViewerLetsGoIsDestroyedOnTheComponentsThread) {
    manager_->onDeviceArrival("USB_a");
    auto held = open("USB_a", 0);
    ASSERT_TRUE(held);
    manager_->onDeviceRemoval("USB_a");
    EXPECT_EQ(devices_->forgotten, Strings{"USB_a"}) << "the stack forgets what it kept";
    std::thread viewer([&held] { held.reset(); });
    viewer.join();
    // A reference, not a copy, so that the check after the drain sees the entry which the
    // destruction adds.
    const auto& ends = devices_->destroyedOn->threads;
    EXPECT_EQ(ends.count("USB_a"), 0u);
    queue_.drain();
    ASSERT_EQ(ends.count("USB_a"), 1u);
    EXPECT_EQ(ends.at("USB_a"), std::this_thread::get_id());
}

TEST_F(DeviceManagerTest, OnlyStartLetsArrivalsInAfterStop) {
    manager_->stop();
    // The name is remembered although nothing is built for it: start and service build it further
    // down without a second arrival.
    manager_->onDeviceArrival("USB_a");
    EXPECT_FALSE(open("USB_a", 0));
    power(sys::PowerChangeEvent::Suspend);
    power(sys::PowerChangeEvent::Resume);
    manager_->service();
    EXPECT_EQ(builds("USB_a"), 0u) << "a resume without start leaves the component stopped";

    manager_->start();
    manager_->service();
    EXPECT_EQ(builds("USB_a"), 1u);
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_a^0", "appeared USB_a^1"}));
}

TEST_F(DeviceManagerTest, RemovingANameThatOnlyWaitedRaisesNothing) {
    devices_->outcomes["USB_a"] = DeviceOutcome::NotNow;
    manager_->onDeviceArrival("USB_a");
    manager_->onDeviceRemoval("USB_a");
    // A build would succeed from here on and announce its heads, so the unchanged count and the
    // empty event list show that the removal took the name off the waiting ones.
    devices_->outcomes.clear();
    manager_->service();
    EXPECT_EQ(builds("USB_a"), 1u);
    EXPECT_TRUE(events_.take().empty());
}

TEST_F(DeviceManagerTest, ATransportErrorRebuildsTheDeviceUnderTheSameControls) {
    manager_->onDeviceArrival("USB_a");
    auto first = open("USB_a", 0);
    auto second = open("USB_a", 1);
    FakeDevice* old = devices_->device("USB_a");
    events_.take();
    // Leaves out the calls made while the two heads were opened, so that the journal below starts
    // with the loss.
    journal_.clear();

    // Raised twice, as by the two streams of one failing transport: one loss.
    std::thread transportThread([old] {
        // The pointer is still good here, since the device is let go when this thread handles the
        // posted loss. After settle it must not be used: "released" tells that the device is gone.
        old->raise(DeviceStateKind::TransportError);
        old->raise(DeviceStateKind::TransportError);
    });
    transportThread.join();
    EXPECT_TRUE(events_.take().empty()) << "the raising thread only posts";
    settle();

    EXPECT_EQ(events_.take(), (Strings{"lost USB_a", "released USB_a", "restored USB_a"}));
    // Two separate locked spans: the first detaches the control from the lost device, the second
    // attaches it to the new one. The build lies between them, with the control unlocked.
    EXPECT_EQ(journalOf("USB_a^0"), (Strings{"lock", "detach", "unlock", "lock", "attach", "bind",
                                             "check", "window", "unlock"}));
    FakeDevice* rebuilt = devices_->device("USB_a");
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(first->hasDevice() && second->hasDevice());
    // What was remembered of the lost device is applied to the new one, once, although the error
    // was raised twice.
    EXPECT_EQ(rebuilt->applied, 1);
    EXPECT_EQ(rebuilt->appliedValues, std::vector<std::int32_t>{150000});
    EXPECT_EQ(open("USB_a", 0), first) << "the identifiers keep their controls";
}

// An adapter pulled out mid-stream is lost before its removal is handled: it is not built
// again on the next arrival of its name (which its removal would then tear down, and behind
// which that arrival waited), and the adapter plugged in again is built at once.
TEST_F(DeviceManagerTest, ALostDeviceWhoseBusDeviceLeftIsNotBuiltAgain) {
    plug("USB_a");
    manager_->onDeviceArrival("USB_a");
    const auto control = open("USB_a", 0);
    events_.take();
    // The order matters. The old arrival leaves before the error and the name is plugged again
    // before the queue is drained, so when the manager handles the loss the name is on the bus but
    // with another arrival. A check by name would build the device again here.
    bus_.erase("USB_a");
    devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
    plug("USB_a");
    settle();
    // Gives the manager a further chance to try the name, and the second settle would complete
    // such an attempt. The count of 1 therefore covers retries as well as the loss itself.
    manager_->service();
    settle();
    EXPECT_EQ(builds("USB_a"), 1u);
    EXPECT_FALSE(control->hasDevice());
    EXPECT_EQ(events_.take(), (Strings{"lost USB_a", "released USB_a"}));

    manager_->onDeviceRemoval("USB_a");
    manager_->onDeviceArrival("USB_a");
    EXPECT_EQ(builds("USB_a"), 2u);
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_a^0", "appeared USB_a^1"}));
}

// A build may block on the adapter's I/O for seconds: the viewer must meet an unlocked control
// meanwhile, detached from the lost device, however many times the build is tried again.
TEST_F(DeviceManagerTest, ALostDeviceIsRetriedWithItsControlsDetachedAndUnlocked) {
    manager_->onDeviceArrival("USB_a");
    auto control = open("USB_a", 0);
    std::vector<bool> lockedWhileBuilding;
    // Installed after the arrival, so that it records the attempts that follow the loss and not
    // the first build.
    devices_->whileBuilding = [&](const std::string&) {
        lockedWhileBuilding.push_back(control->locked);
    };
    devices_->outcomes["USB_a"] = DeviceOutcome::NotNow;
    devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
    settle();
    manager_->service();
    settle();
    EXPECT_FALSE(control->locked);
    EXPECT_FALSE(control->hasDevice());
    // One build for the arrival, one for the loss and one for the service, the last two answering
    // NotNow. The control stays detached between the attempts.
    EXPECT_EQ(builds("USB_a"), 3u);

    devices_->outcomes.clear();
    manager_->service();
    settle();
    // Three entries for builds 2, 3 and 4. The last of them succeeds, and "lost" and "restored"
    // are raised once in spite of the repeated attempts.
    EXPECT_EQ(lockedWhileBuilding, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(control->locked);
    EXPECT_TRUE(control->hasDevice());
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_a^0", "appeared USB_a^1", "lost USB_a",
                                       "released USB_a", "restored USB_a"}));
}

// An adapter lost a moment ago may have stopped reading for good: every attempt to build it
// again bounds its transfer waits, so that it holds the rebuilder's thread (and the arrivals
// behind it) for far less than the transfer time-out; an arrival's build waits as long as it
// must.
TEST_F(DeviceManagerTest, AttemptsToBuildALostDeviceAgainBoundTheirTransferWaits) {
    constexpr std::uint32_t TransferTimeOut = 10000;
    std::vector<std::uint32_t> waitLimits;
    // Installed before the arrival this time: the first entry is the arrival's own limit, against
    // which those of the later attempts are compared.
    devices_->whileBuilding = [&](const std::string&) {
        waitLimits.push_back(sys::usb::TransferWaitBound::limit(TransferTimeOut));
    };
    manager_->onDeviceArrival("USB_a");
    auto control = open("USB_a", 0);
    devices_->outcomes["USB_a"] = DeviceOutcome::NotNow;
    devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
    settle();
    manager_->service();
    settle();
    devices_->outcomes.clear();
    manager_->service();
    settle();
    EXPECT_TRUE(control->hasDevice());

    const auto bound = static_cast<std::uint32_t>(DeviceManager::RebuildTransferBound.count());
    // The comparison below means something only while the bound is the smaller number; otherwise a
    // bounded wait would look like an unbounded one.
    EXPECT_LT(bound, TransferTimeOut);
    // The arrival gets the full 10000; the attempt after the loss and the two started by service
    // get the bound.
    EXPECT_EQ(waitLimits, (std::vector<std::uint32_t>{TransferTimeOut, bound, bound, bound}));
    EXPECT_EQ(sys::usb::TransferWaitBound::limit(TransferTimeOut), TransferTimeOut)
        << "the bound ends with the attempt";
}

// The attempt to build a lost device again runs on a thread of its own, so that the component's
// thread goes on answering while the adapter takes seconds (it was held for the whole attempt,
// with a stop behind it). The stack builds one device at a time: an arrival meanwhile waits for
// the attempt and is built as soon as it has ended, not at the next tick.
TEST_F(DeviceManagerTest, ALostDeviceIsBuiltAgainOffTheComponentsThreadAndArrivalsWaitForIt) {
    manager_->onDeviceArrival("USB_a");
    const auto control = open("USB_a", 0);
    events_.take();
    std::mutex lock;
    std::condition_variable changed;
    bool building = false;
    bool released = false;
    std::thread::id builtOn;
    // Holds the attempt for the lost device open until the test releases it. Other names pass
    // straight through, so that the later build of USB_b is not held up and leaves builtOn alone.
    devices_->whileBuilding = [&](const std::string& name) {
        if (name != "USB_a")
            return;
        std::unique_lock guard(lock);
        builtOn = std::this_thread::get_id();
        building = true;
        changed.notify_all();
        // The wait gives the lock up, so this thread can take it to set released. The 2 s limit
        // lets the builder go on if the test never gets that far.
        changed.wait_for(guard, std::chrono::seconds(2), [&] { return released; });
    };
    devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
    // A drain and not settle: settle would wait for an attempt that is itself waiting for the
    // release further down.
    queue_.drain();
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(5), [&] { return building; }));
        EXPECT_NE(builtOn, std::this_thread::get_id());
    }
    // Called while the builder sits in its wait. Both calls have to return without waiting for it,
    // or the release below would not be reached in time.
    manager_->onDeviceArrival("USB_b");
    manager_->onDeviceRemoval("USB_c");
    EXPECT_EQ(builds("USB_b"), 0u) << "the stack is busy with the lost device";
    EXPECT_TRUE(devices_->forgotten.empty()) << "the stack is told once it is free";
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    settle();
    EXPECT_EQ(builds("USB_b"), 1u);
    EXPECT_EQ(devices_->forgotten, Strings{"USB_c"});
    EXPECT_TRUE(control->hasDevice());
    // The lost device is finished first and the arrival that waited comes after it, although
    // nothing calls service here.
    EXPECT_EQ(events_.take(), (Strings{"lost USB_a", "released USB_a", "restored USB_a",
                                       "appeared USB_b^0", "appeared USB_b^1"}));
}

// An attempt under way when the component stops, or goes, has its transfer waits ended at once
// through the stop of its bound; a device it built after the stop is let go, and start builds
// it again.
TEST_F(DeviceManagerTest, AStopOrTheComponentsEndCutsAnAttemptShort) {
    // The first pass stops the manager and starts it again, the second destroys it during the
    // attempt. The first one ends with destroy, so the second builds a manager and a factory of
    // its own and sets devices_ to the new factory.
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending);
        if (!manager_) {
            auto devices = std::make_unique<FakeDeviceFactory>();
            devices_ = devices.get();
            manager_ = std::make_unique<DeviceManager>(
                nullptr, std::move(devices), std::make_unique<FakeControlFactory>(journal_), queue_,
                hub_, [](const std::string&) { return std::make_unique<NoTransports>(); },
                [](const sys::WeakIdentity&) { return true; });
            manager_->NazoSource::addHandler(&events_);
            manager_->DeviceSource::addHandler(&events_);
        }
        manager_->onDeviceArrival("USB_a");
        const auto control = open("USB_a", 0);
        std::atomic<bool> waiting{false};
        std::atomic<bool> stopped{false};
        devices_->whileBuilding = [&](const std::string&) {
            // The stop belongs to the bound that the rebuilder puts round the build. It is fetched
            // inside the hook because the bound is in force while the build runs.
            const sys::usb::TransferStop* stop = sys::usb::TransferWaitBound::stop();
            waiting = true;
            // Polls for 500 times 10 ms, about 5 s, so an attempt that nobody stops still ends and
            // leaves stopped false instead of hanging the test.
            for (int i = 0; i < 500 && stop != nullptr && !stop->raised(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stopped = stop != nullptr && stop->raised();
        };
        devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
        // Starts the attempt without waiting for its end, which settle would do. The loop below
        // then waits up to 5 s for the hook to be reached, so that the stop meets an attempt under
        // way.
        queue_.drain();
        for (int i = 0; i < 500 && !waiting; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(waiting);
        if (ending) {
            destroy();
            // Can be checked right after destroy, because the rebuilder's destructor raises the
            // stop and joins the thread on which the hook sets the flag.
            EXPECT_TRUE(stopped) << "the end waited for an attempt it had stopped";
            // Runs what the ended attempt may have left in the queue, which outlives the manager:
            // such a command must do no harm now.
            queue_.drain();
            continue;
        }
        manager_->stop();
        // Takes the outcome of the cut attempt. The fake still gives a usable device after the
        // stop, so the check below shows that the manager does not attach it.
        settle();
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(control->hasDevice()) << "what the stopped attempt built is let go";
        // The rebuild after start should not wait for a stop that will not come, nor overwrite the
        // flag.
        devices_->whileBuilding = nullptr;
        manager_->start();
        settle();
        EXPECT_TRUE(control->hasDevice());
        destroy();
    }
}

TEST_F(DeviceManagerTest, ALossWhileTheSystemSleepsIsGivenUpAndAnnouncedAgainLater) {
    manager_->onDeviceArrival("USB_a");
    auto control = open("USB_a", 0);
    events_.take();
    power(sys::PowerChangeEvent::Suspend);
    // Set before the error is raised, so that an attempt made after the loss could not succeed.
    devices_->outcomes["USB_a"] = DeviceOutcome::NotNow;
    devices_->device("USB_a")->raise(DeviceStateKind::TransportError);
    settle();
    // "gone" names head 0 alone, the one that was opened; head 1 has no control to give up.
    EXPECT_EQ(events_.take(), (Strings{"lost USB_a", "released USB_a", "gone USB_a^0"}));
    EXPECT_FALSE(control->locked) << "a control given up is left to its viewer";

    // No resume is sent: stop and start are enough to have the device built again. Since the loss
    // came before the stop, "restored" is raised, and the heads are announced anew because they
    // had been given up.
    manager_->stop();
    devices_->outcomes.clear();
    manager_->start();
    settle();
    EXPECT_EQ(events_.take(), (Strings{"restored USB_a", "appeared USB_a^0", "appeared USB_a^1"}));
    // The viewer kept its control after it was given up, and that same control gets the new
    // device.
    EXPECT_TRUE(control->hasDevice());
}

TEST_F(DeviceManagerTest, PersistentControlsSurviveRemovalAndOthersAreDropped) {
    manager_->onDeviceArrival("USB_p");
    manager_->onDeviceArrival("USB_t");
    auto persistent = open("USB_p", 0, true);
    // A weak pointer, so that the test does not keep the control alive and its end after the
    // removal can be seen.
    std::weak_ptr<FakeControl> transient = open("USB_t", 0);
    journal_.clear();

    manager_->onDeviceRemoval("USB_p");
    manager_->onDeviceRemoval("USB_t");
    // A removal shuts the persistent control down inside the same locked span that detaches it; a
    // device lost to a transport error has no such step.
    EXPECT_EQ(journalOf("USB_p^0"), (Strings{"lock", "detach", "shutDown", "unlock"}));
    EXPECT_TRUE(transient.expired());

    manager_->onDeviceArrival("USB_p");
    EXPECT_EQ(journalOf("USB_p^0"),
              (Strings{"lock", "attach", "bind", "check", "window", "unlock"}));
    EXPECT_EQ(devices_->device("USB_p")->announced, 1);
    // The viewer held its control across the removal, and the new arrival attached that one
    // instead of making another.
    EXPECT_EQ(open("USB_p", 0, true), persistent);
}

TEST_F(DeviceManagerTest, IdleIsDecidedOnlyForDevicesWithEveryHeadOpened) {
    manager_->onDeviceArrival("USB_a");
    FakeDevice* device = devices_->device("USB_a");
    const auto first = open("USB_a", 0);
    manager_->updateDeviceIdle();
    // One of the two heads is open, so the device is not even asked whether it can suspend.
    EXPECT_EQ(device->suspendTries, 0);

    const auto second = open("USB_a", 1);
    manager_->updateDeviceIdle();
    manager_->letDevicesIdle();
    manager_->updateDeviceIdle();
    // The first value comes from the update before letDevicesIdle and the second from the one
    // after it: the device is asked both times, and what changes is the condition it is given.
    EXPECT_EQ(device->suspendConditions, (std::vector<bool>{false, true}));
    EXPECT_EQ(device->suspendTries, 2);
}

TEST_F(DeviceManagerTest, ASuspendedDeviceIsBuiltAgainFromTheDeviceManagersThread) {
    manager_->onDeviceArrival("USB_a");
    const auto control = open("USB_a", 0);
    devices_->device("USB_a")->suspended = true;
    manager_->service();
    // service notices the suspended device but does not build in the call itself; the rebuild
    // comes when the queue is worked off in settle.
    EXPECT_EQ(builds("USB_a"), 1u);
    settle();
    EXPECT_EQ(builds("USB_a"), 2u);
    // Looks the device up again: this is the second build, not the one marked above.
    EXPECT_FALSE(devices_->device("USB_a")->suspended);
    EXPECT_TRUE(control->hasDevice());
}

TEST_F(DeviceManagerTest, StopAndStartRebuildEveryDeviceWithoutARestoredEvent) {
    manager_->onDeviceArrival("USB_a");
    const auto control = open("USB_a", 0);
    events_.take();
    manager_->stop();
    // stop has detached the control and must leave it unlocked, as its viewer may go on using it
    // while no device is there.
    EXPECT_FALSE(control->locked);
    EXPECT_FALSE(control->hasDevice());
    manager_->service();
    EXPECT_EQ(builds("USB_a"), 1u) << "service does nothing while stopped";
    manager_->start();
    settle();
    EXPECT_EQ(builds("USB_a"), 2u);
    // Neither "lost" nor "restored": the device was dropped by the stop and not by a loss, so its
    // return is not reported as a recovery. The heads are not announced again either.
    EXPECT_EQ(events_.take(), (Strings{"released USB_a"}));
    EXPECT_FALSE(control->locked);
}

TEST_F(DeviceManagerTest, ASecondOpenOfAHeldControlIsAnAssertionAndGivesTheSameControl) {
    manager_->onDeviceArrival("USB_a");
    const auto held = open("USB_a", 0);
    // Makes sure that the first open raised nothing, so the one assertion counted below belongs to
    // the second open.
    ASSERT_EQ(asserts_.count(), 0u);
    EXPECT_EQ(open("USB_a", 0), held);
    EXPECT_EQ(asserts_.count(), 1u);
}

TEST_F(DeviceManagerTest, FailuresOfTheStackAndTheControlsStayInsideTheComponent) {
    devices_->throws = true;
    EXPECT_NO_THROW(manager_->onDeviceArrival("USB_a"));
    EXPECT_FALSE(open("USB_a", 0));
    manager_->service();
    // The arrival makes the first build and the open tries a second one. The service adds none, as
    // a name that is not usable does not wait for a retry.
    EXPECT_EQ(builds("USB_a"), 2u) << "a failed stack counts as not usable";

    devices_->throws = false;
    manager_->onDeviceArrival("USB_b");
    const auto control = open("USB_b", 0);
    // Set after the open, so that the failure hits the binding to the rebuilt device, between the
    // lock and the unlock of the control.
    control->failBind = true;
    devices_->device("USB_b")->raise(DeviceStateKind::TransportError);
    EXPECT_NO_THROW(settle());
    EXPECT_FALSE(control->locked) << "a control whose binding failed is unlocked all the same";
}

TEST_F(DeviceManagerTest, ADeviceLetGoAfterTheComponentIsGoneIsStillDestroyed) {
    manager_->onDeviceArrival("USB_a");
    auto control = open("USB_a", 0);
    // Taken before destroy, while the factory is still there to ask. Being weak, it shows when the
    // device ends without prolonging its life.
    const std::weak_ptr<Device> device = devices_->made["USB_a"];
    destroy();
    ASSERT_FALSE(device.expired());
    // No queue is drained after this: with the component gone, the device is destroyed directly by
    // the thread that drops the last reference.
    control.reset();
    EXPECT_TRUE(device.expired());
    EXPECT_EQ(events_.take(), (Strings{"appeared USB_a^0", "appeared USB_a^1"}));
}

TEST(DeviceManagerFactory, TheNetworkRoadIsOpenOnlyWhileTheMachineSwitchesItOn) {
    // Gives the test a registry of its own to start from, so the first check runs with no switch
    // written.
    os::testing::ScopedSystemRoot root;
    EXPECT_FALSE(switchedNetworkRoad().opener);
    nazo::test::NetworkSwitch::write("EnableVX3IP", "yes", false);
    EXPECT_FALSE(switchedNetworkRoad().opener) << "a user's value cannot switch it on";
    // The last argument chooses between the user's value and the machine's. The road is asked for
    // afresh at each check, so it follows the value just written.
    nazo::test::NetworkSwitch::write("EnableVX3IP", "yes", true);
    EXPECT_TRUE(switchedNetworkRoad().opener);
}

// The transports the device manager builds read the machine's "CopyUsbDataToFile": while it is
// on, what is written to an adapter is captured in the debug directory from its opening on.
TEST(DeviceManagerFactory, TheMachinesCopyUsbDataToFileCapturesAnAdaptersTraffic) {
    for (const std::string value : {"0", "1"}) {
        // A new world for each value, so that a capture written in one pass cannot be found in the
        // other.
        transport::test::AssertWorld world;
        const std::filesystem::path folder = std::filesystem::path(world.root.path()) / "debug";
        std::filesystem::create_directories(folder);
        // A failed assertion in here leaves the lambda and not the test, which goes on to the
        // checks below with the failure recorded.
        const auto setMachine = [](const std::string& name, const std::string& text) {
            namespace reg = os::registry;
            reg::Key key = nullptr;
            ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                     "Software\\Vextrel\\Core", reg::KeyAllAccess, false, key),
                      0u);
            ASSERT_EQ(reg::setValue(key, name, reg::RegSz, text.data(),
                                    static_cast<std::uint32_t>(text.size())),
                      0u);
            reg::closeKey(key);
        };
        // Joining an empty name ends the path with a separator. Both values are written before the
        // transport is made, because the capture is decided by what the machine says then.
        setMachine("DebugLocation", (folder / "").string());
        setMachine("CopyUsbDataToFile", value);
        transport::test::ScriptedTransportAdapter adapter;
        ASSERT_TRUE(adapter.usbDevice);
        const DeviceManager::TransportFactoryMaker make = adapterTransportFactories(adapter.bus);
        const auto transport = make(adapter.usbDevice->connectionName())->createTransport();
        EXPECT_TRUE(transport);
        // The transport is created with either value; the setting decides nothing but whether the
        // capture file appears.
        EXPECT_EQ(std::filesystem::exists(folder / "Vx3UsbData_0.log"), value == "1") << value;
    }
}

TEST(DeviceManagerFactory, EachComponentHasItsOwnFactoriesAndDevices) {
    sys::assertion::AssertRecorder asserts;
    PassingEnforcer enforcer;
    sys::MessageQueue messages;
    sys::properties::PropertiesRegistrarNull noProperties;
    sys::properties::ThreadSafePropertiesRegistrar registrar{{}, &noProperties};
    sys::PowerChangeNotifierHub hub;
    sys::usb::BusVxid bus;
    DeviceManagerFactory factory(nullptr, enforcer, messages, registrar, hub, bus);
    DrainedQueue queue;
    NazoManagerImplFactory nazoManagers;
    const auto nazoManager = nazoManagers.create({});
    // Both components come from one factory and share the queue and the hub, so what the checks
    // below keep apart is their devices and events.
    auto first = factory.create(*nazoManager, queue);
    auto second = factory.create(*nazoManager, queue);
    ASSERT_TRUE(first && second);
    ComponentEvents events;
    first->NazoSource::addHandler(&events);
    first->onDeviceArrival("NULLVX3");
    EXPECT_EQ(events.take(), (Strings{"appeared NULLVX3^0"}));
    EXPECT_TRUE(first->openDevice(NazoId("NULLVX3", 0), AdapterInfo(), false));
    EXPECT_FALSE(second->openDevice(NazoId("USB_absent", 0), AdapterInfo(), false));
    // The name already has a live device in the first component. The handler is registered with
    // the first alone, so an event reaching it now would mean that the two share their sources.
    second->onDeviceArrival("NULLVX3");
    EXPECT_TRUE(events.take().empty()) << "the second component raises its own events";
    // The recorder is declared after the components and so is destroyed before them; left
    // registered, it would be a dangling handler while they go.
    first->NazoSource::removeHandler(&events);
    EXPECT_EQ(asserts.count(), 0u);
}

} // namespace
} // namespace vx::nazo::vx3::device::test
