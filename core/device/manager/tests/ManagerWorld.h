#pragma once
// The surroundings of the device-manager component: devices, a device factory and controls
// that record what is done to them, and a command queue that the test drains as the device
// manager's thread would. Everything runs on the test's thread unless a test says otherwise.

#include "core/device/control/NazoControlFactory.h"
#include "core/device/firmware/FirmwareCompatibilityEnforcer.h"
#include "core/device/manager/DeviceManager.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/sys/power/PowerChangeNotifierHub.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::nazo::vx3::device {
struct DeviceManagerTestAccess {
    static bool rebuilding(const DeviceManager& manager) { return manager.rebuilder_->busy(); }
};
} // namespace vx::nazo::vx3::device

namespace vx::nazo::vx3::device::test {

using Strings = std::vector<std::string>;

// Every adapter's firmware is as it should be.
class PassingEnforcer : public FirmwareCompatibilityEnforcer {
public:
    int enforce(const std::string&, libfirmwareupdater::IDfuInterface&) override {
        return EnforceResult::NothingToSend;
    }
    int checkCompatibility(const std::string&, bool, const sys::VersionTriple&) override {
        return 0;
    }
};

class FakeDevice : public Device {
public:
    // Where each name's last device was destroyed; shared, since a device may outlive the
    // factory that made it.
    struct Ends {
        std::mutex lock;
        std::map<std::string, std::thread::id> threads;
    };

    FakeDevice(std::string name, std::uint8_t heads, std::shared_ptr<Ends> ends)
        : name_(std::move(name)), heads_(heads), ends_(std::move(ends)) {}
    ~FakeDevice() override {
        std::lock_guard guard(ends_->lock);
        ends_->threads[name_] = std::this_thread::get_id();
    }

    Head& head(std::uint8_t) override { throw std::logic_error("no heads in this fake"); }
    std::unique_ptr<HeadEncoderSetup>
    createHeadEncoderSetup(std::uint8_t, const sys::option::MultiOption*) override {
        return nullptr;
    }
    std::uint8_t headCount() const override { return heads_; }
    void reapplyOutputAssignment() override { ++reapplied; }
    void applyOutputAssignment(std::unique_ptr<OutputAssignment>,
                               std::unique_ptr<std::vector<std::int32_t>> given) override {
        ++applied;
        appliedValues = given ? *given : std::vector<std::int32_t>{};
    }
    std::unique_ptr<OutputAssignment> outputAssignment() const override {
        return std::make_unique<OutputAssignment>();
    }
    void resetStreamEndpoints() override { ++endpointResets; }
    bool familyFlag() const override { return true; }
    bool setEcoMode(bool) override { return false; }
    bool setSuspendCondition(bool condition) override {
        suspendConditions.push_back(condition);
        return true;
    }
    bool setSuspendBlocked(bool) override { return false; }
    bool cyclePanelPower() override { return false; }
    std::unique_ptr<std::vector<std::int32_t>> headValues() const override {
        return std::make_unique<std::vector<std::int32_t>>(values);
    }
    void processFirmwareTrace() override { ++traces; }
    bool querySuspendedDevice() override { return suspended; }
    bool isSuspended() const override { return suspended; }
    void trySelectiveSuspend() override { ++suspendTries; }
    std::string name() const override { return name_; }
    void announceMonitors() override { ++announced; }
    sys::VersionTriple firmwareVersion() const override { return {}; }

    // Raises a state change on the calling thread, as the device's own threads do.
    void raise(std::int32_t kind) {
        sys::EventTemplate<DeviceStateChangedEvent>::Source::notify({name_, kind});
    }

    int reapplied = 0, applied = 0, endpointResets = 0, traces = 0, suspendTries = 0, announced = 0;
    std::vector<bool> suspendConditions;
    std::vector<std::int32_t> values{150000};
    std::vector<std::int32_t> appliedValues;
    bool suspended = false;

private:
    std::string name_;
    std::uint8_t heads_;
    std::shared_ptr<Ends> ends_;
};

// Builds a FakeDevice for every name, with the outcome and head count the test set for it
// (Built, 2 heads by default). Keeps weak references to what it made.
class FakeDeviceFactory : public DeviceFactory {
public:
    DeviceStack create(const std::string& name, DeviceManagementProtocolFactory&, OutputFactory&,
                       DeviceDeleter deleter, sys::ICommandQueueWriter& queue,
                       std::unique_ptr<IManagementProtocolIoFactory>,
                       transport::TransportFactory&) override {
        created.push_back(name);
        queues[name] = &queue;
        if (whileBuilding)
            whileBuilding(name);
        if (throws)
            throw std::runtime_error("stack exploded");
        const auto outcome = outcomes.find(name);
        DeviceStack stack;
        stack.outcome = outcome == outcomes.end() ? DeviceOutcome::Built : outcome->second;
        if (stack.outcome != DeviceOutcome::Built)
            return stack;
        const auto heads = headCounts.find(name);
        stack.device = std::shared_ptr<Device>(
            new FakeDevice(name, heads == headCounts.end() ? 2 : heads->second, destroyedOn),
            deleter);
        if (const auto arrival = arrivals.find(name); arrival != arrivals.end())
            stack.device->setArrival(arrival->second);
        made[name] = stack.device;
        return stack;
    }
    void forget(const std::string& name) override { forgotten.push_back(name); }

    FakeDevice* device(const std::string& name) {
        const auto found = made.find(name);
        if (found == made.end())
            return nullptr;
        return static_cast<FakeDevice*>(found->second.lock().get());
    }

    std::map<std::string, std::int32_t> outcomes;
    std::map<std::string, std::uint8_t> headCounts;
    // The bus device each name's devices are built on; none (off the bus) when not given.
    std::map<std::string, sys::WeakIdentity> arrivals;
    std::map<std::string, std::weak_ptr<Device>> made;
    // The queue each device was given to post its requests to.
    std::map<std::string, sys::ICommandQueueWriter*> queues;
    Strings created;
    // The names the component said had left.
    Strings forgotten;
    // The thread on which the last device of each name was destroyed.
    std::shared_ptr<FakeDevice::Ends> destroyedOn = std::make_shared<FakeDevice::Ends>();
    bool throws = false;
    // Runs at the start of every build, as the build's own I/O would.
    std::function<void(const std::string&)> whileBuilding;
};

// Records every call the device manager makes, in order, as "id:call".
class FakeControl : public Vx3NazoControl {
public:
    FakeControl(NazoId id, std::shared_ptr<Device> device, Strings& journal)
        : id_(std::move(id)), device_(std::move(device)), journal_(journal) {}

    std::string getName() const override { return id_.name(); }
    std::uint32_t getProductId() const override { return 0; }
    std::int32_t getState() const override { return device_ ? 3 : 0; }
    bool readEdid(sys::Edid&) override { return false; }
    void getTimingLists(viewer::nazo::TimingLists&) override {}
    viewer::nazo::ConnectorInfo getConnectorInfo() const override { return {}; }
    sys::VideoMode getCurrentMode() const override { return {}; }
    bool isModeSupported(const sys::VideoMode&) const override { return false; }
    bool isModeAllowed(const sys::VideoMode&) const override { return false; }
    void setBlankingMode(viewer::nazo::nazotypes::BlankingMode::Enum) override {}
    void setMode(const sys::VideoMode&, bool) override {}
    dez::update::ICanvasViewer& getDeviceWindow() override {
        throw std::logic_error("no window in this fake");
    }
    viewer::nazo::IDdcCiDisplayDevice& getDdcCiDisplayDevice() override { return *this; }
    void setDrawFlag(bool) override {}
    void setRenderFlag(bool) override {}
    bool supportsFeature() const override { return false; }
    std::int32_t getFeatureLevel() const override { return 0; }
    sys::VersionTriple getFirmwareVersion() const override { return {}; }
    sys::WeakIdentity getArrival() const override { return {}; }
    std::uint32_t getValue() const override { return 0; }
    void setValue(std::uint32_t) override {}
    bool ddcCiWrite(std::uint8_t*, std::uint8_t) override { return false; }
    bool ddcCiRead(std::uint8_t*, std::uint8_t) override { return false; }

    std::string getIdText() const override { return id_.toString(); }
    std::uint32_t getAdapterExtra() const override { return 0; }
    AdapterInfo getAdapterInfo() const override { return {}; }
    void setOutputConfiguration(std::uint32_t) override {}
    bool getFamilyFlag() const override { return true; }
    std::uint8_t getHeadCount() const override { return device_ ? device_->headCount() : 0; }

    void lock() override {
        record("lock");
        if (locked)
            throw std::logic_error("locked twice");
        locked = true;
    }
    void unlock() override {
        record("unlock");
        if (!locked)
            throw std::logic_error("unlocked while not locked");
        locked = false;
    }
    void attachDevice(std::shared_ptr<Device> device) override {
        record("attach");
        device_ = std::move(device);
    }
    void bindHead() override {
        record("bind");
        if (failBind)
            throw std::runtime_error("no window");
    }
    void attachWindowLocked() override { record("window"); }
    void checkMonitor() override { record("check"); }
    void detachDevice() override {
        record("detach");
        device_.reset();
    }
    void shutDown() override { record("shutDown"); }

    bool hasDevice() const { return device_ != nullptr; }
    bool locked = false;
    bool failBind = false;

private:
    void record(const char* call) { journal_.push_back(id_.toString() + ":" + call); }

    NazoId id_;
    std::shared_ptr<Device> device_;
    Strings& journal_;
};

class FakeControlFactory : public NazoControlFactory {
public:
    explicit FakeControlFactory(Strings& journal) : journal_(journal) {}
    std::unique_ptr<Vx3NazoControl> create(const NazoId& id, const sys::option::MultiOption*,
                                           std::shared_ptr<Device> device,
                                           std::unique_ptr<ICanvasViewerControlFactory>,
                                           const AdapterInfo&) override {
        journal_.push_back(id.toString() + ":created");
        return std::make_unique<FakeControl>(id, std::move(device), journal_);
    }

private:
    Strings& journal_;
};

// The device manager's command queue, drained by the test. Posting is safe from any thread.
class DrainedQueue : public sys::ICommandQueueWriter {
public:
    void post(std::shared_ptr<sys::Command> command) override {
        std::lock_guard guard(lock_);
        commands_.push_back(std::move(command));
    }
    // Runs every command posted so far and those they post; the count run.
    std::size_t drain() {
        std::size_t count = 0;
        for (;;) {
            std::shared_ptr<sys::Command> command;
            {
                std::lock_guard guard(lock_);
                if (commands_.empty())
                    return count;
                command = std::move(commands_.front());
                commands_.pop_front();
            }
            command->execute();
            ++count;
        }
    }

private:
    std::mutex lock_;
    std::deque<std::shared_ptr<sys::Command>> commands_;
};

// Runs what was posted, as the component's thread would, until no attempt to build a lost
// device again is under way on the rebuilder's thread.
inline void settle(DrainedQueue& queue, const DeviceManager& manager) {
    queue.drain();
    while (DeviceManagerTestAccess::rebuilding(manager)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queue.drain();
    }
}

// Both event kinds of a component as texts: "appeared name^i", "gone name^i", "released name",
// "lost name", "restored name".
class ComponentEvents : public sys::EventTemplate<NazoNotificationEvent>::Handler,
                        public sys::EventTemplate<DeviceNotificationEvent>::Handler {
public:
    void handle(const sys::EventTemplate<NazoNotificationEvent>::Source*,
                const NazoNotificationEvent& event) override {
        std::lock_guard guard(lock_);
        texts_.push_back((event.kind == NazoNotificationEvent::Appeared ? "appeared " : "gone ") +
                         event.id.toString());
    }
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                const DeviceNotificationEvent& event) override {
        static const char* const names[] = {"arrived", "leaving", "released", "lost", "restored"};
        std::lock_guard guard(lock_);
        texts_.push_back(std::string(names[event.kind]).append(" ").append(event.connectionName));
    }
    Strings take() {
        std::lock_guard guard(lock_);
        Strings texts;
        texts.swap(texts_);
        return texts;
    }

private:
    std::mutex lock_;
    Strings texts_;
};

} // namespace vx::nazo::vx3::device::test
