#pragma once
// The device-manager component of first-generation USB adapters and network displays. It builds
// nothing when a connection arrives: it announces the connection's one display and creates the
// device the first time somebody opens its control. It keeps one device per connection name,
// counts the controls handed out and destroys the device when the last one is released, then
// tells the device manager that the connection was let go.
//
// The device-manager thread calls every component operation; a control's release runs on
// whichever thread drops its last reference. The device lock (recursive) guards the table; every
// call into a device is made under it, so the lock order is device lock, then the device's own.
// A control may outlive the component: its device is then destroyed at its release alone.

#include "core/manager/component/DeviceManagerComponent.h"
#include "core/manager/legacy/Device.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <map>
#include <memory>
#include <string>

namespace vx::nazo {

class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;
    // Throws what the device's construction throws.
    virtual std::unique_ptr<Device> create(const std::string& connectionName) = 0;
};

class DeviceRawFactory : public DeviceFactory {
public:
    // Both outlive the factory; the message queue may be null.
    DeviceRawFactory(NazoManager& nazoManager, sys::Sender* messages)
        : nazoManager_(nazoManager), messages_(messages) {}
    std::unique_ptr<Device> create(const std::string& connectionName) override;

private:
    NazoManager& nazoManager_;
    sys::Sender* messages_;
};

class Da2VadedaManager : public DeviceManagerComponent, public virtual sys::Logger::Logged {
public:
    explicit Da2VadedaManager(std::unique_ptr<DeviceFactory> factory);
    ~Da2VadedaManager() override;

    void stop() override;
    void start() override;
    void keepDevicesAwake() override {}
    void letDevicesIdle() override {}
    // The index of the id is not used: every connection has one display.
    std::shared_ptr<NazoControl> openDevice(const NazoId& id, const AdapterInfo& adapterInfo,
                                            bool persistent) override;
    void onDeviceArrival(const std::string& connectionName) override;
    void onDeviceRemoval(const std::string& connectionName) override;
    void service() override;
    void updateDeviceIdle() override {}
    void recreateSuspendedDevices() override {}

    std::size_t deviceCount() const;

private:
    struct Entry {
        std::unique_ptr<Device> device;
        std::int32_t uses = 0;
    };
    // Shared with every control handed out, so that a release after the component has gone
    // still finds the table.
    struct Table {
        sys::CriticalSection lock;
        std::map<std::string, Entry> entries;
        Da2VadedaManager* owner = nullptr;
    };

    Device& acquireDevice(const std::string& name);
    static void releaseDevice(const std::shared_ptr<Table>& table, NazoControl* control);
    template <class F> void forEachDevice(F&& call);

    std::unique_ptr<DeviceFactory> factory_;
    std::shared_ptr<Table> table_;
};

class Da2VadedaManagerFactory : public DeviceManagerComponentFactory {
public:
    // The queue outlives every component made; it may be null.
    explicit Da2VadedaManagerFactory(sys::Sender* messages) : messages_(messages) {}
    std::unique_ptr<DeviceManagerComponent> create(NazoManager& nazoManager,
                                                   sys::ICommandQueueWriter& commandQueue) override;

private:
    sys::Sender* messages_;
};

// The component factory the driver core gives its device manager for first-generation devices.
std::unique_ptr<DeviceManagerComponentFactory>
createFirstGenerationComponentFactory(sys::Sender* messages);

} // namespace vx::nazo
