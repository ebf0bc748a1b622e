#pragma once
// The union of every connection medium of the device manager: it creates the media that the
// machine settings enable, resolves full connection names to a medium and an address, lists and
// describes devices by full name, and re-raises the media's device notifications under full
// names. Called on the device-manager thread only; its notifications are raised on whatever
// thread the medium raises them.

#include "core/manager/connection/ConnectionType.h"
#include "core/manager/nazo/AdapterInfo.h"
#include "core/manager/nazo/DeviceEvents.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class NazoManager : public sys::EventTemplate<DeviceNotificationEvent>::Source {
public:
    // Creates the enabled media; called once.
    virtual void start() = 0;
    // The devices of the media whose locality meets the mask (ConnectionType::Locality), with the
    // devices that the settings' overrides name, sorted by name, each name once.
    virtual std::vector<AdapterInfo> listDevices(std::uint32_t mask) = 0;
    // Throws ErrorCodeException 6 for a name that no medium takes, and what the medium throws.
    virtual AdapterInfo describeDevice(const std::string& connectionName) = 0;
    virtual bool isPresent(const std::string& connectionName) = 0;
    // A new facade of the first-generation device, owned by the caller; throws ErrorCodeException
    // 6 for a name that no medium takes, and what the medium throws.
    virtual std::unique_ptr<Nazo> openDevice(const std::string& connectionName, bool flag,
                                             FacadeRemovalCallback callback) = 0;
    // The device's user has let its facade go.
    virtual void closeDevice(const std::string& connectionName) = 0;
};

class NazoManagerFactory {
public:
    virtual ~NazoManagerFactory() = default;
    virtual std::unique_ptr<NazoManager>
    create(const std::vector<ConnectionTypeCreator>& creators) = 0;
};

class NazoManagerImplFactory : public NazoManagerFactory {
public:
    std::unique_ptr<NazoManager>
    create(const std::vector<ConnectionTypeCreator>& creators) override;
};

} // namespace vx::nazo
