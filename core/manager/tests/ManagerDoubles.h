#pragma once
// Doubles of the device manager's surroundings: a medium, a Nazo manager, a component and its
// factory, and a registry seeder. Every double records the calls made on it; the device-manager
// thread and a test's own thread may both touch a double, so records are taken under a lock.

#include "core/legacy/device/Nazo.h"
#include "core/manager/component/DeviceManagerComponent.h"
#include "core/manager/connection/ConnectionType.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Registry.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazo::test {

using Strings = std::vector<std::string>;
constexpr std::uint16_t Vx3 = AdapterInfo::CurrentGeneration;

// The device manager only hands controls on and never looks inside one, so the viewers' control
// interface stays incomplete here as it is there: the component double hands out a stand-in
// object under that type, which the shared pointer deletes as the stand-in it is.
struct ControlStandIn {};

inline std::shared_ptr<NazoControl> makeStandInControl() {
    auto standIn = std::make_shared<ControlStandIn>();
    return {standIn, static_cast<NazoControl*>(static_cast<void*>(standIn.get()))};
}

// Writes a string value into Software\Vextrel\<path> of the machine or the user hive.
inline void seedSetting(bool machine, const std::string& path, const std::string& name,
                        const std::string& text) {
    namespace reg = os::registry;
    reg::Key key = nullptr;
    reg::createKey(reg::hiveKey(machine ? reg::Hive::LocalMachine : reg::Hive::CurrentUser),
                   "Software\\Vextrel\\" + path, reg::KeyAllAccess, false, key);
    reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size()));
    reg::closeKey(key);
}

inline AdapterInfo adapter(const std::string& name, std::uint16_t generation,
                           const std::string& client = {}, std::uint32_t pid = 0) {
    AdapterInfo info;
    info.name = name;
    info.port = generation;
    info.address = client;
    info.extra = pid;
    return info;
}

class FakeMedium : public ConnectionType {
public:
    explicit FakeMedium(std::uint32_t locality = Local) : locality_(locality) {}

    std::uint32_t locality() const override { return locality_; }
    void listDevices(std::vector<AdapterInfo>& devices) override { devices = listed; }
    bool isPresent(const std::string& address) override { return described.count(address) != 0; }
    AdapterInfo describeDevice(const std::string& address) override {
        const auto found = described.find(address);
        if (found == described.end())
            throw sys::ErrorCodeException(7);
        return found->second;
    }

    std::vector<AdapterInfo> listed;
    std::map<std::string, AdapterInfo> described;

private:
    std::uint32_t locality_;
};

// Lists and describes what the test sets; the test may change it from its own thread.
class FakeNazoManager : public NazoManager {
public:
    void start() override { ++starts; }
    std::vector<AdapterInfo> listDevices(std::uint32_t mask) override {
        std::lock_guard guard(lock);
        ++listings;
        lastMask = mask;
        return devices;
    }
    AdapterInfo describeDevice(const std::string& name) override {
        std::lock_guard guard(lock);
        for (const AdapterInfo& device : devices)
            if (device.name == name)
                return device;
        for (const AdapterInfo& device : describable)
            if (device.name == name)
                return device;
        throw sys::ErrorCodeException(6);
    }
    bool isPresent(const std::string& name) override {
        try {
            describeDevice(name);
            return true;
        } catch (const sys::ErrorCodeException&) {
            return false;
        }
    }
    std::unique_ptr<Nazo> openDevice(const std::string&, bool, FacadeRemovalCallback) override {
        throw sys::ErrorCodeException(6);
    }
    void closeDevice(const std::string&) override {}
    void set(std::vector<AdapterInfo> now) {
        std::lock_guard guard(lock);
        devices = std::move(now);
    }

    std::mutex lock;
    std::vector<AdapterInfo> devices;
    // Described but not listed (the devices that only notifications bring).
    std::vector<AdapterInfo> describable;
    int starts = 0;
    int listings = 0;
    std::uint32_t lastMask = 0;
};

// Records its calls as words ("arrival NAME", "service", ...). On arrival it announces `heads`
// displays, as the current-generation component does once it has built the device.
class FakeComponent : public DeviceManagerComponent {
public:
    void stop() override { record("stop"); }
    void start() override { record("start"); }
    void keepDevicesAwake() override { record("keepDevicesAwake"); }
    void letDevicesIdle() override { record("letDevicesIdle"); }
    std::shared_ptr<NazoControl> openDevice(const NazoId& id, const AdapterInfo&,
                                            bool persistent) override {
        record("open " + id.toString() + (persistent ? " persistent" : ""));
        if (openFails)
            throw std::runtime_error("cannot open");
        return opens ? makeStandInControl() : nullptr;
    }
    void onDeviceArrival(const std::string& name) override {
        record("arrival " + name);
        for (std::int32_t head = 0; head < heads; ++head)
            sys::EventTemplate<NazoNotificationEvent>::Source::notify({0, NazoId(name, head)});
    }
    void onDeviceRemoval(const std::string& name) override { record("removal " + name); }
    void service() override {
        record("service");
        if (serviceThrows)
            throw std::runtime_error("service failed");
    }
    void updateDeviceIdle() override { record("updateDeviceIdle"); }
    void recreateSuspendedDevices() override { record("recreateSuspendedDevices"); }

    void raiseDevice(const std::string& name, std::int32_t kind) {
        sys::EventTemplate<DeviceNotificationEvent>::Source::notify({name, kind, nullptr, nullptr});
    }
    std::vector<std::string> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    // The calls other than the periodic ones.
    std::vector<std::string> decisions() {
        std::vector<std::string> kept;
        for (const std::string& call : calls())
            if (call != "service" && call != "updateDeviceIdle")
                kept.push_back(call);
        return kept;
    }

    std::int32_t heads = 1;
    bool opens = true;
    bool openFails = false;
    bool serviceThrows = false;
    // Thrown by stop and start when set.
    std::function<void()> onPower;

private:
    void record(const std::string& call) {
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
        }
        if ((call == "stop" || call == "start") && onPower)
            onPower();
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

// Hands out a component made beforehand, so the test keeps a pointer to it.
class FakeComponentFactory : public DeviceManagerComponentFactory {
public:
    explicit FakeComponentFactory(std::unique_ptr<DeviceManagerComponent> component)
        : component_(std::move(component)) {}
    std::unique_ptr<DeviceManagerComponent> create(NazoManager&,
                                                   sys::ICommandQueueWriter& queue) override {
        writer = &queue;
        return std::move(component_);
    }
    sys::ICommandQueueWriter* writer = nullptr;

private:
    std::unique_ptr<DeviceManagerComponent> component_;
};

// Hands out a Nazo manager made beforehand.
class FakeNazoManagerFactory : public NazoManagerFactory {
public:
    explicit FakeNazoManagerFactory(std::unique_ptr<NazoManager> manager)
        : manager_(std::move(manager)) {}
    std::unique_ptr<NazoManager> create(const std::vector<ConnectionTypeCreator>&) override {
        return std::move(manager_);
    }

private:
    std::unique_ptr<NazoManager> manager_;
};

// Keeps the availability events it receives, in order, as "KIND ID[ CLIENT]".
class AvailabilityRecorder : public sys::EventTemplate<NazoAvailabilityEvent>::Handler {
public:
    void handle(const sys::EventTemplate<NazoAvailabilityEvent>::Source*,
                const NazoAvailabilityEvent& event) override {
        std::string text = std::to_string(event.kind) + " " + event.id;
        if (!event.client.empty())
            text += " " + event.client;
        std::lock_guard guard(lock_);
        events_.push_back(text);
        if (onEvent)
            onEvent(event);
    }
    std::vector<std::string> events() {
        std::lock_guard guard(lock_);
        return events_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        events_.clear();
    }
    std::function<void(const NazoAvailabilityEvent&)> onEvent;

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

} // namespace vx::nazo::test
