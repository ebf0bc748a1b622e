/*
 * Keeps one live device stack per connection name, the controls opened on its heads, and snapshots
 * from which lost or stopped devices are built again. Arrivals and opens build a stack directly;
 * lost devices go through the rebuilder, one at a time, and takeRebuilt puts the result back under
 * its controls. Device events are turned into posted commands, so the maps are not changed in the
 * middle of a device's notification. Devices leave through a deleter that shares the registry with
 * the component, which therefore works after the component is gone.
 */
#include "core/device/manager/DeviceManager.h"

#include "core/device/device/DefaultOutputFactory.h"
#include "core/device/protocol/DeviceManagementProtocol.h"
#include "core/device/protocol/ManagementProtocolIoImpl.h"
#include "core/dez/device/CanvasViewerControl.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace vx::nazo::vx3::device {

using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;
using NazoSource = sys::EventTemplate<NazoNotificationEvent>::Source;
using StateSource = sys::EventTemplate<DeviceStateChangedEvent>::Source;

// Shared by the component and every deleter it hands out: a device let go after the component
// is gone is still destroyed, and only then is there no one left to tell.
struct DeviceManager::DestructionRegistry {
    // What devices post to: the component's queue while the component lives, nothing after. A
    // device outlives the component while a viewer holds it, and the registry outlives every
    // device (each deleter holds it).
    class QueueGate : public sys::ICommandQueueWriter {
    public:
        explicit QueueGate(sys::ICommandQueueWriter& queue) : queue_(&queue) {}
        // The lock is held across the queue's own post, so once close has returned no call can
        // still be using the queue. Commands that come later are dropped, and a dropped deletion
        // then destroys its device from its destructor.
        void post(std::shared_ptr<sys::Command> command) override {
            sys::ScopedLock guard(lock_);
            if (queue_ != nullptr)
                queue_->post(std::move(command));
        }
        void close() {
            sys::ScopedLock guard(lock_);
            queue_ = nullptr;
        }

    private:
        sys::CriticalSection lock_;
        sys::ICommandQueueWriter* queue_;
    };

    // A device on its way to the component's thread. One that never runs there (the queue
    // closed, or the component went) is destroyed where the deletion is dropped.
    class Deletion {
    public:
        // Takes over the raw pointer: from here on this object alone must destroy the device.
        Deletion(std::shared_ptr<DestructionRegistry> registry, Device* device)
            : registry_(std::move(registry)), device_(device) {}
        Deletion(const Deletion&) = delete;
        Deletion& operator=(const Deletion&) = delete;
        ~Deletion() { run(); }
        // The exchange makes a second call do nothing, so the posted command and the destructor
        // can both call this and the device is still deleted once.
        void run() {
            if (Device* device = std::exchange(device_, nullptr))
                destroy(registry_, device);
        }

    private:
        std::shared_ptr<DestructionRegistry> registry_;
        Device* device_;
    };

    // Made on the component's thread, which runs every operation of the component.
    explicit DestructionRegistry(sys::ICommandQueueWriter& queue)
        : queueGate(queue), componentThread(std::this_thread::get_id()) {}

    QueueGate queueGate;
    const std::thread::id componentThread;
    sys::CriticalSection lock;
    // Removed devices whose object has not been destroyed yet.
    std::map<std::string, Device*> pending;
    struct Known {
        std::string name;
        // Tells a device from a later one that the allocator placed at the same address.
        std::uint64_t serial = 0;
    };
    // Every device made and not yet destroyed.
    std::map<const Device*, Known> known;
    // Raised before it is used, so the first device gets 1 and 0 stays free as the answer for an
    // unknown device.
    std::uint64_t lastSerial = 0;
    DeviceManager* owner = nullptr;

    // 0 for a device not made here or destroyed already.
    std::uint64_t serialOf(const Device* device) {
        sys::ScopedLock guard(lock);
        const auto found = known.find(device);
        return found == known.end() ? 0 : found->second.serial;
    }

    bool isPending(const std::string& name) {
        sys::ScopedLock guard(lock);
        return pending.count(name) != 0;
    }

    // The deleter. A device's teardown talks to its adapter, so a device let go on another
    // thread (a viewer's, whose control held it last) is destroyed on the component's thread
    // instead, never holding that thread. One let go on the component's thread goes at once: a
    // stack built next on the same link must not meet it.
    static void release(const std::shared_ptr<DestructionRegistry>& registry, Device* device) {
        if (std::this_thread::get_id() == registry->componentThread) {
            destroy(registry, device);
            return;
        }
        auto deletion = std::make_shared<Deletion>(registry, device);
        registry->queueGate.post(sys::FunctorCommand::create([deletion] { deletion->run(); }));
    }

    // Takes the device out of both maps before deleting it. Whoever finds a pointer in pending
    // while holding the lock can therefore use it until the lock is let go, which onDeviceLost
    // relies on.
    static void destroy(const std::shared_ptr<DestructionRegistry>& registry, Device* device) {
        std::string name;
        {
            sys::ScopedLock guard(registry->lock);
            const auto found = registry->known.find(device);
            if (found != registry->known.end()) {
                name = found->second.name;
                registry->known.erase(found);
            }
            const auto pending = registry->pending.find(name);
            // A later device of the same name may have been removed meanwhile and have taken over
            // the entry; only the entry for this very device is erased.
            if (pending != registry->pending.end() && pending->second == device)
                registry->pending.erase(pending);
        }
        // Done without the lock, so that serialOf and isPending are not held up by a teardown that
        // talks to the adapter.
        delete device;
        // Under the lock, so that the component cannot go away in between; the handlers of
        // the event only post.
        sys::ScopedLock guard(registry->lock);
        if (DeviceManager* owner = registry->owner) {
            VX_LOG_AT(*owner, sys::Logger::Debug) << name << ": device destroyed";
            DeviceNotificationEvent event;
            event.connectionName = name;
            event.kind = DeviceNotificationEvent::Released;
            owner->DeviceSource::notify(event);
        }
    }
};

namespace device_manager {
// Runs one step of work on a device or control; a failure is logged and the caller goes on.
template <class Work>
void guarded(const sys::Logger::Logged& log, const std::string& name, const char* what,
             Work&& work) {
    // The steps of the work after the one that threw are skipped, so steps that must happen in any
    // case, such as unlocking a control, belong outside the work.
    try {
        work();
    } catch (...) {
        VX_LOG_AT(log, sys::Logger::Error)
            << name << ": " << what << " failed: " << sys::describeCurrentException();
    }
}
} // namespace device_manager

// The rebuilder's callback does not take the result itself but posts takeRebuilt, so the maps are
// changed by a command of the component's queue.
DeviceManager::DeviceManager(const sys::option::MultiOption* encoderSettings,
                             std::unique_ptr<DeviceFactory> deviceFactory,
                             std::unique_ptr<NazoControlFactory> nazoControlFactory,
                             sys::ICommandQueueWriter& commandQueue,
                             sys::PowerChangeNotifierHub& powerHub,
                             TransportFactoryMaker transportFactories, ArrivalPresence onBus)
    : sys::Identity("vx3::DeviceManager", nullptr), sys::Logger::Logged("vx3::DeviceManager"),
      deviceFactory_(std::move(deviceFactory)), nazoControlFactory_(std::move(nazoControlFactory)),
      encoderSettings_(encoderSettings), commandQueue_(commandQueue),
      transportFactories_(std::move(transportFactories)), onBus_(std::move(onBus)),
      registry_(std::make_shared<DestructionRegistry>(commandQueue)), powerHub_(powerHub),
      lifeline_(std::make_shared<DeviceManager*>(this)),
      rebuilder_(std::make_unique<LostDeviceRebuilder>(
          RebuildTransferBound, [this] { post([this] { takeRebuilt(); }); })) {
    registry_->owner = this;
    powerHub_.addHandler(this);
}

DeviceManager::~DeviceManager() {
    // A build in progress is stopped and waited for first: it uses the factories below.
    rebuilder_.reset();
    {
        // destroy holds this lock while it notifies through the owner, so this waits for a
        // notification in progress, and later destructions find no owner to tell.
        sys::ScopedLock guard(registry_->lock);
        registry_->owner = nullptr;
    }
    // Closed before the devices are let go below, so that nothing they post during their teardown
    // reaches the queue.
    registry_->queueGate.close();
    powerHub_.removeHandler(this);
    // Commands made by post that are still queued find the lifeline expired and do nothing.
    lifeline_.reset();
    for (const auto& lost : lostDevices_)
        VX_LOG(sys::Logger::Warn) << lost.first << ": still lost at shutdown";
    stateSubscriptions_.clear();
    reannounce_.clear();
    devices_.clear();
    controls_.clear();
    persistentDevices_.clear();
    suspendedDevices_.clear();
    lostDevices_.clear();
    deferredArrivals_.clear();
    nazoControlFactory_.reset();
    deviceFactory_.reset();
}

// A name that is already live gives back its device as Built, so a repeated arrival or the opening
// of a second head does not build a second stack.
DeviceStack DeviceManager::createDevice(const std::string& name) {
    const auto live = devices_.find(name);
    if (live != devices_.end())
        return {live->second, DeviceOutcome::Built};
    DeviceStack stack = buildStack(name);
    if (stack.outcome == DeviceOutcome::Built)
        keep(name, stack.device);
    return stack;
}

// Used for direct builds and by the rebuilder, so it leaves devices_ alone; the caller stores the
// result with keep. An exception becomes NotUsable, which is not tried again, unlike NotNow.
DeviceStack DeviceManager::buildStack(const std::string& name) {
    DeviceStack stack;
    try {
        const std::unique_ptr<transport::TransportFactory> transports = transportFactories_(name);
        // The factories and the transports live only until this function returns, so the stack
        // must not keep references to them.
        DefaultDeviceManagementProtocolFactory protocolFactory;
        DefaultOutputFactory outputFactory;
        stack = deviceFactory_->create(
            name, protocolFactory, outputFactory,
            [registry = registry_](Device* device) {
                DestructionRegistry::release(registry, device);
            },
            registry_->queueGate, std::make_unique<ManagementProtocolIoFactory>(), *transports);
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << name << ": the device stack failed: " << sys::describeCurrentException();
        return {nullptr, DeviceOutcome::NotUsable};
    }
    // A device that came with any other outcome is let go here, so callers find a device exactly
    // when the outcome is Built.
    if (stack.outcome != DeviceOutcome::Built)
        return {nullptr, stack.outcome};
    if (!stack.device) {
        VX_LOG(sys::Logger::Error) << name << ": the device stack reported a device but made none";
        return {nullptr, DeviceOutcome::NotUsable};
    }
    {
        // Registered before the caller gets the device, so that its deleter can find the name and
        // a loss can be matched to the serial.
        sys::ScopedLock guard(registry_->lock);
        registry_->known[stack.device.get()] = {name, ++registry_->lastSerial};
    }
    return stack;
}

// The subscription points into the device, so the two entries are made together, and dropLive
// takes them away in the opposite order.
void DeviceManager::keep(const std::string& name, const std::shared_ptr<Device>& device) {
    devices_[name] = device;
    stateSubscriptions_[name] =
        std::make_unique<StateListen>(this, static_cast<StateSource*>(device.get()));
}

// The result holds its own references, so callers may erase from controls_ while going through it
// and no control disappears under them.
std::vector<std::pair<NazoId, std::shared_ptr<Vx3NazoControl>>>
DeviceManager::controlsOf(const std::string& name) const {
    std::vector<std::pair<NazoId, std::shared_ptr<Vx3NazoControl>>> found;
    for (const auto& [id, control] : controls_)
        if (id.name() == name)
            found.emplace_back(id, control);
    return found;
}

// An arrival ends in one of three ways: built and announced, put on deferredArrivals_, or dropped
// as not usable. Deferred names are tried again by service and at the end of takeRebuilt.
void DeviceManager::onDeviceArrival(const std::string& name) {
    bool deferred = false;
    if (rebuilder_->busy()) {
        // The device stack builds one device at a time; this one is built once the lost
        // device's attempt has ended, on this thread, not at the next tick.
        VX_LOG(sys::Logger::Debug)
            << name << ": waits for the attempt to build " << rebuilder_->name() << " again";
        deferred = true;
    } else if (stopped_) {
        VX_LOG(sys::Logger::Warn) << name << ": arrived while stopped";
        deferred = true;
    } else {
        // The previous device of the name may still be held by a viewer that has not let it
        // go yet: it is another bus device's, and the arrival does not wait for its teardown.
        if (registry_->isPending(name))
            VX_LOG(sys::Logger::Debug)
                << name << ": arrived before its previous device was destroyed";
        const DeviceStack stack = createDevice(name);
        switch (stack.outcome) {
        case DeviceOutcome::Built: {
            // With two heads, heads 0 and 1 are announced, and both before the kept controls are
            // attached again below.
            const std::uint8_t heads = stack.device->headCount();
            for (std::uint8_t head = 0; head < heads; ++head)
                NazoSource::notify({NazoNotificationEvent::Appeared, NazoId(name, head)});
            device_manager::guarded(*this, name, "setting up the arrived device", [&] {
                reattachPersistent(name, stack.device);
                stack.device->reapplyOutputAssignment();
                stack.device->processFirmwareTrace();
            });
            return;
        }
        case DeviceOutcome::NotNow:
            VX_LOG(sys::Logger::Warn) << name << ": not ready; tried again later";
            deferred = true;
            break;
        default:
            VX_LOG(sys::Logger::Info) << name << ": not usable; dropped until it arrives anew";
            return;
        }
    }
    // A name waits only once, however often it arrives while the rebuilder is busy or the
    // component is stopped.
    if (deferred && std::find(deferredArrivals_.begin(), deferredArrivals_.end(), name) ==
                        deferredArrivals_.end())
        deferredArrivals_.push_back(name);
}

// Applies only to names once opened as persistent. The stored snapshot stays in the map, so each
// later arrival of the name starts from the same one.
void DeviceManager::reattachPersistent(const std::string& name,
                                       const std::shared_ptr<Device>& device) {
    const auto persistent = persistentDevices_.find(name);
    if (persistent == persistentDevices_.end())
        return;
    attachAndBind(name, device, *persistent->second);
    device->announceMonitors();
}

// Locks all controls of the name first, then applies the assignment and binds the heads. The
// viewers' controls thus stay locked from the attaching of the new device until its outputs are
// set and their own head is bound.
void DeviceManager::attachAndBind(const std::string& name, const std::shared_ptr<Device>& device,
                                  const DeviceSnapshot& snapshot) {
    const auto controls = controlsOf(name);
    for (const auto& control : controls) {
        control.second->lock();
        control.second->attachDevice(device);
    }
    // The assignment and the head values are moved into the device, so a copy is used up and the
    // caller's snapshot, which may be the persistent one, stays whole.
    const std::unique_ptr<DeviceSnapshot> copy = snapshot.copy();
    device_manager::guarded(*this, name, "restoring the output assignment", [&] {
        device->applyOutputAssignment(copy->assignment ? std::move(copy->assignment)
                                                       : std::make_unique<OutputAssignment>(),
                                      std::move(copy->headValues));
    });
    // Each control is unlocked whatever its binding does: a control left locked would hold its
    // viewer for good.
    for (const auto& control : controls) {
        device_manager::guarded(*this, control.first.toString(), "binding the head", [&] {
            control.second->bindHead();
            control.second->checkMonitor();
            control.second->attachWindowLocked();
        });
        control.second->unlock();
    }
}

// Returns null while stopped and when no device or control can be made. A missing device is built
// here without announcing its heads.
std::shared_ptr<NazoControl>
DeviceManager::openDevice(const NazoId& id, const AdapterInfo& adapterInfo, bool persistent) {
    const std::string name = id.name();
    if (stopped_)
        return nullptr;
    // Without a live device, none is built here while the previous one is still held, a lost
    // one is built again by the rebuilder alone, and the stack builds one device at a time.
    if (devices_.count(name) == 0 &&
        (registry_->isPending(name) || lostDevices_.count(name) != 0 || rebuilder_->busy()))
        return nullptr;
    const DeviceStack stack = createDevice(name);
    if (stack.outcome != DeviceOutcome::Built)
        return nullptr;
    stack.device->setSuspendBlocked(true);

    const auto existing = controls_.find(id);
    if (existing != controls_.end()) {
        // The map itself holds one reference, so a count of 2 means that someone else still has
        // the control.
        if (existing->second.use_count() > 1)
            VX_ASSERT_FAILED("a control is opened once at a time");
        return existing->second;
    }
    std::shared_ptr<Vx3NazoControl> control;
    try {
        control = nazoControlFactory_->create(id, encoderSettings_, stack.device,
                                              std::make_unique<CanvasViewerControlFactory>(),
                                              adapterInfo);
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << id << ": the control could not be made: " << sys::describeCurrentException();
        return nullptr;
    }
    controls_[id] = control;
    device_manager::guarded(*this, name, "applying the output assignment",
                            [&] { stack.device->reapplyOutputAssignment(); });
    // Only the first persistent open of a name stores a snapshot, and it does so after the
    // assignment was applied; opening a second head does not replace it.
    if (persistent && persistentDevices_.count(name) == 0)
        persistentDevices_[name] = DeviceSnapshot::of(*stack.device, false);
    return control;
}

void DeviceManager::onDeviceRemoval(const std::string& name) {
    VX_LOG(sys::Logger::Debug) << name << ": removed";
    // The factory may be in use by the attempt, so forgetting the name waits for takeRebuilt. Only
    // an attempt for this very name is stopped; one for another device goes on.
    if (rebuilder_->busy()) {
        forgetAfterRebuild_.push_back(name);
        if (rebuilder_->name() == name)
            rebuilder_->stop();
    } else {
        deviceFactory_->forget(name);
    }
    // With the lost entry gone, takeRebuilt drops a device that the attempt for this name may
    // still deliver.
    forgetLost(name);
    const auto live = devices_.find(name);
    if (live != devices_.end()) {
        {
            // Entered before the erase below, which may run the deleter at once: the deleter must
            // find the entry to remove it, or a pointer to a deleted device would stay in pending.
            sys::ScopedLock guard(registry_->lock);
            registry_->pending[name] = live->second.get();
        }
        stateSubscriptions_.erase(name);
        // The controls may hold the device still; its deleter reports the destruction.
        devices_.erase(live);
    }
    deferredArrivals_.erase(std::remove(deferredArrivals_.begin(), deferredArrivals_.end(), name),
                            deferredArrivals_.end());
    reannounce_.erase(name);
    suspendedDevices_.erase(name);

    // Controls of a persistent name are detached and shut down but stay in controls_, where
    // reattachPersistent finds them at the next arrival. Other controls are dropped below and live
    // on only while a viewer holds them.
    if (persistentDevices_.count(name) != 0) {
        for (const auto& control : controlsOf(name)) {
            control.second->lock();
            control.second->detachDevice();
            device_manager::guarded(*this, name, "shutting the control down",
                                    [&] { control.second->shutDown(); });
            control.second->unlock();
        }
        return;
    }
    for (const auto& control : controlsOf(name)) {
        VX_LOG(sys::Logger::Debug) << control.first << ": control dropped";
        device_manager::guarded(*this, name, "shutting the control down",
                                [&] { control.second->shutDown(); });
        controls_.erase(control.first);
    }
}

void DeviceManager::forgetLost(const std::string& name) {
    const auto lost = lostDevices_.find(name);
    if (lost != lostDevices_.end())
        lostDevices_.erase(lost);
}

// Without a recorded arrival it cannot be told whether the device left, so it counts as still
// present and is built again.
bool DeviceManager::hasLeftTheBus(const sys::WeakIdentity& arrival) const {
    return !arrival.empty() && !onBus_(arrival);
}

void DeviceManager::service() {
    if (stopped_) {
        VX_LOG(sys::Logger::Debug) << "service while stopped";
        return;
    }
    // Each lost device gets one attempt per tick; clearing the set opens the next round.
    triedThisTick_.clear();
    // Goes before the arrivals: if it starts an attempt, the rebuilder is busy and the arrivals
    // below are deferred again until that attempt has ended.
    recreateLost();
    std::vector<std::string> arrivals;
    // onDeviceArrival may put a name back on deferredArrivals_, so the loop walks a list of its
    // own; each name is tried once here.
    arrivals.swap(deferredArrivals_);
    for (const std::string& name : arrivals)
        onDeviceArrival(name);
    for (const auto& entry : devices_) {
        // Named parts, not a structured binding: the lambda below captures them.
        const std::string& name = entry.first;
        const auto& device = entry.second;
        bool suspended = false;
        device_manager::guarded(*this, name, "querying selective suspend",
                                [&] { suspended = device->querySuspendedDevice(); });
        // Posted, not called, because onDeviceStateChange can erase the device from the map that
        // this loop is walking.
        if (suspended)
            post([this, name = name] { onDeviceStateChange(name); });
    }
}

void DeviceManager::updateDeviceIdle() {
    for (const auto& entry : devices_) {
        const std::string& name = entry.first;
        const auto& device = entry.second;
        const std::size_t opened = controlsOf(name).size();
        // Only a device with a control for each head may idle: with two heads and one control it
        // is skipped. Controls count as long as they are in controls_, even when no viewer holds
        // them.
        if (opened != device->headCount())
            continue;
        device_manager::guarded(*this, name, "selective suspend", [&] {
            device->setSuspendCondition(!keepAwake_);
            device->trySelectiveSuspend();
        });
    }
}

// Turns live devices into lost ones. The controls let go of the device first, so that dropping it
// from the map destroys it unless someone else still holds it.
void DeviceManager::snapshotAndDrop(Snapshots snapshots) {
    for (const auto& entry : snapshots) {
        if (lostDevices_.count(entry.first) != 0)
            continue;
        for (const auto& control : controlsOf(entry.first)) {
            VX_LOG(sys::Logger::Debug) << control.first << ": device detached";
            detach(*control.second);
        }
    }
    // An entry already in lostDevices_ wins over the new snapshot, because emplace does not
    // replace it.
    for (auto& entry : snapshots)
        lostDevices_.emplace(entry.first, std::move(entry.second));
    for (const auto& entry : lostDevices_)
        dropLive(entry.first);
}

void DeviceManager::detach(Vx3NazoControl& control) {
    control.lock();
    control.detachDevice();
    control.unlock();
}

void DeviceManager::dropLive(const std::string& name) {
    // The subscription goes first, because it refers to an event source inside the device that the
    // next line may destroy.
    stateSubscriptions_.erase(name);
    devices_.erase(name);
}

void DeviceManager::recreateLost() {
    // Devices that left the bus are cleared out even while an attempt runs or the component is
    // stopped. If the running attempt was for such a device, takeRebuilt finds no entry and drops
    // the result.
    for (auto lost = lostDevices_.begin(); lost != lostDevices_.end();) {
        if (hasLeftTheBus(lost->second->arrival)) {
            // Built again it would be built on the next arrival of its name, which its removal
            // would then tear down: the arrival is built itself, as soon as it comes.
            VX_LOG(sys::Logger::Debug)
                << lost->first << ": its bus device has left; not built again";
            lost = lostDevices_.erase(lost);
            continue;
        }
        ++lost;
    }
    if (rebuilder_->busy() || stopped_)
        return;
    // Starts one attempt at most; takeRebuilt calls this again for the next name. With A and B
    // lost and A not ready, A is noted as tried and B follows; if B is not ready either, both wait
    // until service or start clears the set.
    for (const auto& lost : lostDevices_) {
        const std::string name = lost.first;
        if (triedThisTick_.count(name) != 0)
            continue;
        rebuilder_->begin(name, [this, name] { return buildStack(name); });
        return;
    }
}

void DeviceManager::takeRebuilt() {
    std::optional<LostDeviceRebuilder::Built> built = rebuilder_->take();
    if (!built)
        return;
    // The attempt has ended, so the factory can now forget the names removed while it was
    // building.
    for (const std::string& name : forgetAfterRebuild_)
        deviceFactory_->forget(name);
    forgetAfterRebuild_.clear();
    const std::string name = built->name;
    const DeviceStack& stack = built->stack;
    const auto lost = lostDevices_.find(name);
    if (lost == lostDevices_.end() || stopped_) {
        // Removed or stopped meanwhile: a device built is let go here, on this thread.
        VX_LOG(sys::Logger::Debug) << name << ": no longer waited for; the attempt is dropped";
    } else if (stack.outcome == DeviceOutcome::Built) {
        // The lost entry is replaced by a live one before restore runs, so whoever is notified
        // there finds the name live and no longer lost.
        const std::unique_ptr<DeviceSnapshot> snapshot = std::move(lost->second);
        lostDevices_.erase(lost);
        keep(name, stack.device);
        restore(name, stack.device, *snapshot);
        device_manager::guarded(*this, name, "reading the firmware trace",
                                [&] { stack.device->processFirmwareTrace(); });
    } else {
        // Keeps the recreateLost call at the end from trying the same device again without a
        // pause.
        triedThisTick_.insert(name);
        // NotNow normally leaves the entry for the next tick. Other failures give up at once, and
        // so does NotNow after a loss while the system is suspended.
        bool giveUp = stack.outcome != DeviceOutcome::NotNow;
        if (!giveUp) {
            VX_LOG(sys::Logger::Warn) << name << ": not ready to be built again";
            sys::ScopedLock guard(powerLock_);
            giveUp = powerSuspended_ && lost->second->afterLoss;
            if (giveUp) {
                VX_LOG(sys::Logger::Warn) << name << ": given up while the system is suspended";
                // The snapshot is kept aside, not discarded: stop moves it back to the lost
                // devices and start builds it again. The reannounce_ entry makes restore announce
                // the heads anew, since announceGone below reports the opened ones as gone.
                suspendedDevices_[name] = std::move(lost->second);
                reannounce_.insert(name);
            }
        }
        if (giveUp) {
            lostDevices_.erase(lost);
            announceGone(name);
        }
    }
    std::vector<std::string> waiting;
    // Waiting arrivals go before the next lost device, whose attempt would make the rebuilder busy
    // and defer them once more.
    waiting.swap(deferredArrivals_);
    for (const std::string& arrival : waiting)
        if (!stopped_)
            onDeviceArrival(arrival);
        else
            deferredArrivals_.push_back(arrival);
    recreateLost();
}

void DeviceManager::restore(const std::string& name, const std::shared_ptr<Device>& device,
                            const DeviceSnapshot& snapshot) {
    // The controls are attached and bound before anyone is told, so listeners to the events below
    // meet working controls.
    attachAndBind(name, device, snapshot);
    if (snapshot.afterLoss) {
        DeviceNotificationEvent event;
        event.connectionName = name;
        event.kind = DeviceNotificationEvent::Restored;
        DeviceSource::notify(event);
    }
    // erase tests and clears the mark in one step, so the heads are announced again only on the
    // first restore after giving up.
    if (reannounce_.erase(name) != 0) {
        const std::uint8_t heads = device->headCount();
        for (std::uint8_t head = 0; head < heads; ++head) {
            VX_LOG(sys::Logger::Debug)
                << name << ": head " << static_cast<int>(head) << " announced again";
            NazoSource::notify({NazoNotificationEvent::Appeared, NazoId(name, head)});
        }
    }
}

// The controls have already been detached when this runs, so they are shut down and bound without
// a device. They stay in controls_, so that a later restore can attach them to a new device.
void DeviceManager::announceGone(const std::string& name) {
    for (const auto& control : controlsOf(name)) {
        control.second->lock();
        device_manager::guarded(*this, name, "shutting the control down",
                                [&] { control.second->shutDown(); });
        NazoSource::notify({NazoNotificationEvent::Gone, control.first});
        device_manager::guarded(*this, name, "unbinding the control", [&] {
            control.second->bindHead();
            control.second->checkMonitor();
            control.second->attachWindowLocked();
        });
        control.second->unlock();
    }
}

void DeviceManager::recreateSuspendedDevices() {
    std::set<std::string> names;
    for (const auto& entry : devices_)
        names.insert(entry.first);
    recreateSuspended(names);
}

// Wakes suspended devices by treating them as lost: snapshot, drop, build again. Names that are
// not live or not suspended are passed over.
void DeviceManager::recreateSuspended(const std::set<std::string>& names) {
    Snapshots snapshots;
    for (const std::string& name : names) {
        const auto live = devices_.find(name);
        if (live != devices_.end() && live->second->isSuspended())
            snapshots[name] = DeviceSnapshot::of(*live->second, true);
    }
    snapshotAndDrop(std::move(snapshots));
    recreateLost();
}

void DeviceManager::stop() {
    VX_LOG(sys::Logger::Debug) << "stop";
    // Set before anything is dropped, so that arrivals are deferred and recreateLost starts no new
    // attempt from here on.
    stopped_ = true;
    // A result taken while stopped is dropped by takeRebuilt, but its lost entry stays, so start
    // tries the device again.
    rebuilder_->stop();
    Snapshots snapshots;
    for (const auto& [name, device] : devices_) {
        VX_LOG(sys::Logger::Debug) << name << ": remembered for the restart";
        snapshots[name] = DeviceSnapshot::of(*device, false);
    }
    // emplace lets the snapshot just taken of a live device win over an older one kept from a
    // suspend.
    for (const auto& [name, snapshot] : suspendedDevices_)
        snapshots.emplace(name, snapshot->copy());
    suspendedDevices_.clear();
    snapshotAndDrop(std::move(snapshots));
    stateSubscriptions_.clear();
    devices_.clear();
}

void DeviceManager::start() {
    VX_LOG(sys::Logger::Debug) << "start";
    stopped_ = false;
    // Devices that failed shortly before the stop are thus tried at once and do not wait for the
    // next tick.
    triedThisTick_.clear();
    recreateLost();
}

void DeviceManager::keepDevicesAwake() {
    // From now on updateDeviceIdle passes a false suspend condition; devices that are suspended
    // already are built again by the next call.
    keepAwake_ = true;
    recreateSuspendedDevices();
}

void DeviceManager::letDevicesIdle() {
    // Suspends nothing by itself; the changed condition takes effect at the next updateDeviceIdle.
    keepAwake_ = false;
}

// The work may capture this, because the command checks the lifeline first and the destructor
// resets it. The command holds only a weak reference, so a queued one does not keep the lifeline
// alive.
void DeviceManager::post(std::function<void()> work) {
    std::weak_ptr<DeviceManager*> life = lifeline_;
    commandQueue_.post(sys::FunctorCommand::create([life, work = std::move(work)] {
        if (life.lock())
            work();
    }));
}

// Only posts, because the event comes from the device itself and handling it here could destroy
// that device during its own call.
void DeviceManager::handle(const StateSource* source, const DeviceStateChangedEvent& event) {
    const std::string name = event.name;
    switch (event.kind) {
    case DeviceStateKind::OutputPlugChanged:
    case DeviceStateKind::OutputModeRequested:
        post([this, name] { onDeviceStateChange(name); });
        break;
    case DeviceStateKind::TransportError: {
        // Taken now, while the source surely exists. If the device with serial 3 fails and its
        // name is live again as serial 4 when the command runs, onDeviceLost sees the difference
        // and leaves the new device alone.
        const std::uint64_t serial = registry_->serialOf(static_cast<const Device*>(source));
        post([this, name, serial] { onDeviceLost(name, serial); });
        break;
    }
    case DeviceStateKind::FirmwareTrace:
        post([this, name] { onFirmwareTrace(name); });
        break;
    default:
        break;
    }
}

void DeviceManager::onDeviceStateChange(const std::string& name) {
    auto live = devices_.find(name);
    if (live != devices_.end() && live->second->isSuspended())
        recreateSuspended({name});
    // Looked up again, because recreateSuspended may have erased the entry and left the iterator
    // invalid. A device dropped there gets its assignment when it is restored.
    live = devices_.find(name);
    if (live != devices_.end())
        device_manager::guarded(*this, name, "applying the output assignment",
                                [&] { live->second->reapplyOutputAssignment(); });
}

void DeviceManager::onDeviceLost(const std::string& name, std::uint64_t serial) {
    VX_LOG(sys::Logger::Always) << name << ": device lost";
    const auto live = devices_.find(name);
    if (live != devices_.end() && registry_->serialOf(live->second.get()) != serial) {
        // The loss of a device built before the live one (its error was still on its way):
        // the live device is not touched.
        VX_LOG(sys::Logger::Debug) << name << ": the loss was of an earlier device";
        return;
    }
    if (live == devices_.end()) {
        // The lock is held during the call on the pending device: destroy must take it to remove
        // the entry before deleting, so the pointer stays valid until the reset has returned.
        sys::ScopedLock guard(registry_->lock);
        const auto pending = registry_->pending.find(name);
        if (pending != registry_->pending.end()) {
            VX_LOG(sys::Logger::Debug) << name << ": lost while being destroyed";
            pending->second->resetStreamEndpoints();
        }
        return;
    }
    {
        // An own reference keeps the device alive while the controls let go of it and dropLive
        // erases it; the end of this block releases it before recreateLost starts the new build.
        const std::shared_ptr<Device> device = live->second;
        DeviceNotificationEvent event;
        event.connectionName = name;
        event.kind = DeviceNotificationEvent::Lost;
        DeviceSource::notify(event);
        for (const auto& control : controlsOf(name))
            detach(*control.second);
        device_manager::guarded(*this, name, "resetting the stream endpoints",
                                [&] { device->resetStreamEndpoints(); });
        // Taken before dropLive, and replaces any older lost snapshot of the name.
        lostDevices_[name] = DeviceSnapshot::of(*device, true);
        dropLive(name);
    }
    // The lost device is gone by now (unless a viewer's call holds it for a moment), so the
    // new stack does not meet the old one on the same link.
    recreateLost();
}

void DeviceManager::onFirmwareTrace(const std::string& name) {
    const auto live = devices_.find(name);
    if (live != devices_.end())
        device_manager::guarded(*this, name, "reading the firmware trace",
                                [&] { live->second->processFirmwareTrace(); });
}

// Changes only the flag, under the lock with which takeRebuilt reads it. A resume builds nothing
// here: devices given up during the suspend come back through stop and start, or when they arrive
// anew.
void DeviceManager::handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source*,
                           const sys::PowerChangeEvent& event) {
    sys::ScopedLock guard(powerLock_);
    if (event.type == sys::PowerChangeEvent::Resume) {
        // Only start lets arrivals in again: the device manager's thread owns stopped.
        powerSuspended_ = false;
        VX_LOG(sys::Logger::Debug) << "resume";
    } else if (event.type == sys::PowerChangeEvent::Suspend) {
        powerSuspended_ = true;
        VX_LOG(sys::Logger::Debug) << "suspend";
    }
}

} // namespace vx::nazo::vx3::device
