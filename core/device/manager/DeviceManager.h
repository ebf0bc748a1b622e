#pragma once
// The device-manager component of the current generations: for each connection name at most one
// live device, built by the device stack; one display identifier announced per head; one control
// per opened identifier, kept across the adapter's losses, suspensions, stops and (for
// persistent opens) removals, with devices moved in and out of it.
//
// Threads: the device manager's thread calls every operation and runs every command this object
// posts; the containers are that thread's alone. Device state changes arrive on the devices'
// threads and are only posted. The power handler runs on the power notifier's thread under
// powerLock. A device's last owner may let it go on any thread (a viewer holding a control):
// its destruction, which talks to the adapter, is then posted to the device manager's thread,
// and the destruction registry, under its own lock, outlives this object for late releases.
// An attempt to build a lost device again runs on the rebuilder's thread (buildStack alone) and
// its outcome is taken on the device manager's thread; the device stack builds one device at a
// time, so arrivals and removals wait for such an attempt to end before they reach the stack.

#include "core/device/control/NazoControlFactory.h"
#include "core/device/control/Vx3NazoControl.h"
#include "core/device/device/Device.h"
#include "core/device/manager/DeviceSnapshot.h"
#include "core/device/manager/LostDeviceRebuilder.h"
#include "core/device/stack/DeviceFactory.h"
#include "core/manager/component/DeviceManagerComponent.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/power/PowerChangeNotifierHub.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/TransportFactory.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::device {

class DeviceManager : public DeviceManagerComponent,
                      public virtual sys::Logger::Logged,
                      public sys::EventTemplate<DeviceStateChangedEvent>::Handler,
                      public sys::EventTemplate<sys::PowerChangeEvent>::Handler {
public:
    // How long each transfer of an attempt to build a lost device again may wait: the adapter
    // may have stopped reading for good, and the attempt holds the rebuilder's thread, and the
    // arrivals behind it, instead of the whole transfer time-out. A failed attempt is asked
    // again at the next tick, after the device stack's configuration pause; a stop ends the
    // attempt's transfer waits at once.
    static constexpr std::chrono::milliseconds RebuildTransferBound{2000};

    // The transport factory of one device stack, knowing the connection name.
    using TransportFactoryMaker =
        std::function<std::unique_ptr<transport::TransportFactory>(const std::string&)>;
    // Whether the bus device of an arrival is still on the bus; any thread.
    using ArrivalPresence = std::function<bool(const sys::WeakIdentity&)>;

    // encoderSettings (may be null), commandQueue and powerHub are not owned and outlive the
    // component. Attaches the power handler.
    DeviceManager(const sys::option::MultiOption* encoderSettings,
                  std::unique_ptr<DeviceFactory> deviceFactory,
                  std::unique_ptr<NazoControlFactory> nazoControlFactory,
                  sys::ICommandQueueWriter& commandQueue, sys::PowerChangeNotifierHub& powerHub,
                  TransportFactoryMaker transportFactories, ArrivalPresence onBus);
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;
    ~DeviceManager() override;

    void stop() override;
    void start() override;
    void keepDevicesAwake() override;
    void letDevicesIdle() override;
    std::shared_ptr<NazoControl> openDevice(const NazoId& id, const AdapterInfo& adapterInfo,
                                            bool persistent) override;
    void onDeviceArrival(const std::string& connectionName) override;
    void onDeviceRemoval(const std::string& connectionName) override;
    void service() override;
    void updateDeviceIdle() override;
    void recreateSuspendedDevices() override;

    void handle(const sys::EventTemplate<DeviceStateChangedEvent>::Source* source,
                const DeviceStateChangedEvent& event) override;
    void handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source* source,
                const sys::PowerChangeEvent& event) override;

private:
    using Snapshots = std::map<std::string, std::unique_ptr<DeviceSnapshot>>;
    using Controls = std::map<NazoId, std::shared_ptr<Vx3NazoControl>>;
    using StateListen = sys::EventTemplate<DeviceStateChangedEvent>::Listen;
    struct DestructionRegistry;

    // The live device of the name, or one built on this thread.
    DeviceStack createDevice(const std::string& name);
    // Builds the name's device stack; on this thread or the rebuilder's.
    DeviceStack buildStack(const std::string& name);
    // Makes a device built the name's live device.
    void keep(const std::string& name, const std::shared_ptr<Device>& device);
    // The controls of one connection name, in identifier order.
    std::vector<std::pair<NazoId, std::shared_ptr<Vx3NazoControl>>>
    controlsOf(const std::string& name) const;
    void reattachPersistent(const std::string& name, const std::shared_ptr<Device>& device);
    // Locks the name's controls, attaches the device to them, gives it the snapshot's assignment
    // and binds the controls again, leaving them unlocked.
    void attachAndBind(const std::string& name, const std::shared_ptr<Device>& device,
                       const DeviceSnapshot& snapshot);
    // A control whose device was lost or stopped is left detached and unlocked until a device
    // is built for it again: a build may block on the adapter's I/O for seconds, and the viewer
    // must not wait for the control meanwhile.
    static void detach(Vx3NazoControl& control);
    void forgetLost(const std::string& name);
    // A device whose bus device has left is not built again: its removal follows, and an
    // adapter plugged in again arrives anew. Devices off the bus (empty arrival) stay.
    bool hasLeftTheBus(const sys::WeakIdentity& arrival) const;
    void snapshotAndDrop(Snapshots snapshots);
    // Starts building again a lost device not yet tried since the last tick, unless a build
    // runs.
    void recreateLost();
    // Takes the rebuilder's outcome, lets the arrivals it held back in, and starts the next.
    void takeRebuilt();
    void restore(const std::string& name, const std::shared_ptr<Device>& device,
                 const DeviceSnapshot& snapshot);
    void recreateSuspended(const std::set<std::string>& names);
    void announceGone(const std::string& name);
    void dropLive(const std::string& name);
    // Runs the work on the device manager's thread for as long as this object lives.
    void post(std::function<void()> work);

    void onDeviceStateChange(const std::string& name);
    // serial: the destruction registry's number of the device whose transport failed.
    void onDeviceLost(const std::string& name, std::uint64_t serial);
    void onFirmwareTrace(const std::string& name);

    std::unique_ptr<DeviceFactory> deviceFactory_;
    std::unique_ptr<NazoControlFactory> nazoControlFactory_;
    const sys::option::MultiOption* encoderSettings_;
    sys::ICommandQueueWriter& commandQueue_;
    TransportFactoryMaker transportFactories_;
    ArrivalPresence onBus_;
    std::vector<std::string> deferredArrivals_;
    Snapshots lostDevices_;
    Snapshots suspendedDevices_;
    Snapshots persistentDevices_;
    // The pending destructions and the way back to this object, shared with every deleter.
    std::shared_ptr<DestructionRegistry> registry_;
    Controls controls_;
    std::map<std::string, std::shared_ptr<Device>> devices_;
    std::set<std::string> reannounce_;
    std::map<std::string, std::unique_ptr<StateListen>> stateSubscriptions_;
    sys::CriticalSection powerLock_;
    bool powerSuspended_ = false;
    sys::PowerChangeNotifierHub& powerHub_;
    // Written by stop and start only; read by every operation.
    std::atomic<bool> stopped_{false};
    bool keepAwake_ = true;
    // Commands posted hold a weak share; the thread that runs them is the one that destroys
    // this object, so a command either runs with the object alive or not at all.
    std::shared_ptr<DeviceManager*> lifeline_;
    // Lost devices whose attempt since the last tick left them not ready.
    std::set<std::string> triedThisTick_;
    // Names removed while the rebuilder used the device stack, which it is then told.
    std::vector<std::string> forgetAfterRebuild_;
    std::unique_ptr<LostDeviceRebuilder> rebuilder_;

    friend struct DeviceManagerTestAccess;
};

} // namespace vx::nazo::vx3::device
