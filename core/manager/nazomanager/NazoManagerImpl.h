#pragma once
// The Nazo manager over the registry group "NazoManager". What the core connects to is the
// machine's decision: the group is read from the machine side only, and the media that read or
// write files or serve a pipe stay off unless a machine value turns them on. A name that no
// medium's keyword takes is refused (ErrorCodeException 6), never handed to some medium whole.

#include "core/manager/connection/ConnectionName.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/Map.h"
#include "core/sys/option/MultiOption.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/threads/CriticalSection.h"

#include <map>

namespace vx::nazo {

class NazoManagerImpl : public virtual sys::Logger::Logged,
                        public NazoManager,
                        public sys::EventTemplate<DeviceNotificationEvent>::Handler {
public:
    static constexpr const char* StoreName = "NazoManager";

    explicit NazoManagerImpl(std::vector<ConnectionTypeCreator> creators);
    // Every handler of this manager must have unsubscribed before.
    ~NazoManagerImpl() override;

    void start() override;
    std::vector<AdapterInfo> listDevices(std::uint32_t mask) override;
    AdapterInfo describeDevice(const std::string& connectionName) override;
    bool isPresent(const std::string& connectionName) override;
    std::unique_ptr<Nazo> openDevice(const std::string& connectionName, bool flag,
                                     FacadeRemovalCallback callback) override;
    void closeDevice(const std::string& connectionName) override;

    // A medium's notification: re-raised under the full name; one of an unknown source dropped.
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source* source,
                const DeviceNotificationEvent& event) override;

    // The locality an override word gives: "local" and "dedicated" 1, "remote" and "shared" 2,
    // compared exactly; 0 for any other text.
    static std::uint32_t overrideLocality(const std::string& word);

private:
    struct Entry {
        std::string keyword;
        std::unique_ptr<ConnectionType> type;
    };

    void reloadSettings();
    void createConnectionType(const ConnectionTypeCreator& creator);
    ConnectionType& findConnectionType(const std::string& connectionName,
                                       ConnectionAddress& address);

    // Appended by start on the device-manager thread, read by notifications on the media's
    // threads.
    mutable sys::CriticalSection entriesLock_;
    std::vector<Entry> entries_;
    sys::option::RegistryDataStore store_;
    sys::option::Composite connectionTypes_;
    sys::option::Map<sys::option::String> deviceOverrides_;
    std::map<std::string, std::uint32_t> overrides_;
    std::vector<ConnectionTypeCreator> creators_;
};

} // namespace vx::nazo
