#pragma once
// The device-manager component of first-generation USB adapters and network displays. It builds
// nothing when a connection arrives: it announces the connection's one display and creates the
// device the first time somebody opens its control. It keeps one device per connection name,
// counts the controls handed out and destroys the device when the last one is released, then
// tells the device manager that the connection was let go.
//
// The device-manager thread calls every component operation; a control's release runs on
// whichever thread drops its last reference, and the device it retires is destroyed (closing its
// medium) and its connection's release announced on the device-manager thread, by a posted call,
// by the next open of a device or by the component's destruction. The device lock (recursive)
// guards the table; every call into a device is made under it, so the lock order is device lock,
// then the device's own. A control may outlive the component: its device is then destroyed at
// its release alone.
//
// It also answers the property queries that reach it through the registrar: first-generation
// devices have no adapter or panel properties, so an open device's queries get empty replies.
// Queries run on the command queue's thread, under the registrar's lock and then the device lock.

#include "core/manager/component/DeviceManagerComponent.h"
#include "core/manager/legacy/Device.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/properties/PropertiesEvents.h"
#include "core/sys/threads/CriticalSection.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vx::nazo {

class DeviceFactory {
public:
    // Posts a requestOpen of the device to the device-manager thread; callable from any thread.
    using ReconnectRequest = std::function<void()>;
    virtual ~DeviceFactory() = default;
    // Throws what the device's construction throws.
    virtual std::unique_ptr<Device> create(const std::string& connectionName,
                                           ReconnectRequest reconnect) = 0;
};

class DeviceRawFactory : public DeviceFactory {
public:
    // Both outlive the factory; the message queue may be null.
    DeviceRawFactory(NazoManager& nazoManager, sys::Sender* messages)
        : nazoManager_(nazoManager), messages_(messages) {}
    std::unique_ptr<Device> create(const std::string& connectionName,
                                   ReconnectRequest reconnect) override;

private:
    NazoManager& nazoManager_;
    sys::Sender* messages_;
};

// The property queries the component answers, and the replies it gives.
namespace first_generation_properties {
constexpr std::uint32_t DeviceQuery = 1;
constexpr std::uint32_t PanelQuery = 5;
// Content {supported, enabled}: both 0.
constexpr std::uint32_t DeviceReply = 0;
// Value: the mask of supported panel properties, 0.
constexpr std::uint32_t PanelReply = 3;
} // namespace first_generation_properties

class Da2VadedaManager : public DeviceManagerComponent,
                         public sys::properties::PropertiesEvents,
                         public virtual sys::Logger::Logged {
public:
    // The queue and the registrar outlive the component. It registers with the registrar as the
    // last step of its construction and withdraws as the first of its destruction.
    Da2VadedaManager(std::unique_ptr<DeviceFactory> factory, sys::ICommandQueueWriter& commandQueue,
                     sys::properties::ThreadSafePropertiesRegistrar& registrar);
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

    void handleAdapterPropertyEvent(const sys::properties::AdapterPropertyEvent& request) override;

private:
    // The tests' view of its state.
    friend struct Da2VadedaManagerTestAccess;

    std::size_t deviceCount() const;

    struct Entry {
        std::unique_ptr<Device> device;
        std::int32_t uses = 0;
    };
    // Shared with every control handed out, so that a release after the component has gone
    // still finds the table.
    struct Table {
        sys::CriticalSection lock;
        std::map<std::string, Entry> entries;
        // Devices whose last control has gone, in release order, until the device-manager
        // thread destroys them.
        std::vector<std::pair<std::string, std::unique_ptr<Device>>> retired;
        Da2VadedaManager* owner = nullptr;
        // Read without the table lock by devices asking for a reconnect under their own lock.
        std::atomic<bool> posting{true};
    };

    Device& acquireDevice(const std::string& name);
    // Runs on the device-manager thread: the device may have gone meanwhile.
    static void reconnect(const std::weak_ptr<Table>& table, const std::string& name);
    static void releaseDevice(const std::shared_ptr<Table>& table, NazoControl* control);
    // Destroys the retired devices and tells that their connections were let go.
    static void destroyRetired(Table& table);
    template <class F> void forEachDevice(F&& call);

    std::unique_ptr<DeviceFactory> factory_;
    sys::ICommandQueueWriter& commandQueue_;
    std::shared_ptr<Table> table_;
};

class Da2VadedaManagerFactory : public DeviceManagerComponentFactory {
public:
    // The queue and the registrar outlive every component made; the queue may be null.
    Da2VadedaManagerFactory(sys::Sender* messages,
                            sys::properties::ThreadSafePropertiesRegistrar& registrar)
        : messages_(messages), registrar_(registrar) {}
    std::unique_ptr<DeviceManagerComponent> create(NazoManager& nazoManager,
                                                   sys::ICommandQueueWriter& commandQueue) override;

private:
    sys::Sender* messages_;
    sys::properties::ThreadSafePropertiesRegistrar& registrar_;
};

// The component factory the driver core gives its device manager for first-generation devices;
// its components answer the property queries that the registrar delivers.
std::unique_ptr<DeviceManagerComponentFactory>
createFirstGenerationComponentFactory(sys::Sender* messages,
                                      sys::properties::ThreadSafePropertiesRegistrar& registrar);

} // namespace vx::nazo
