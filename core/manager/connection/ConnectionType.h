#pragma once
// One connection medium: it lists, describes and watches the adapters it can reach, and raises
// a DeviceNotificationEvent (named by the medium's own address) when one arrives or leaves. The
// Nazo manager holds one per enabled medium and calls it on the device-manager thread; a medium
// may raise its notifications on a thread of its own.

#include "core/manager/nazo/AdapterInfo.h"
#include "core/manager/nazo/DeviceEvents.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo {

class Nazo;

// Called with true when the device is about to be removed, so that its user can let it go.
using FacadeRemovalCallback = std::function<void(bool)>;

class ConnectionType : public sys::EventTemplate<DeviceNotificationEvent>::Source {
public:
    enum Locality : std::uint32_t { Local = 1, Remote = 2, AnyLocality = 3 };

    // A medium starts watching for devices when its first handler subscribes.
    virtual std::uint32_t locality() const = 0;
    // The devices the medium sees now, named by their address within the medium.
    virtual void listDevices(std::vector<AdapterInfo>& devices) = 0;
    virtual bool isPresent(const std::string& address) = 0;
    // Throws a vx::sys exception when the device cannot be described.
    virtual AdapterInfo describeDevice(const std::string& address) = 0;
    // A new facade of a first-generation device at the address, with the generation code (the
    // connection parameter) and flag; owned by the caller. Media without such devices throw
    // ErrorCodeException 6.
    virtual std::unique_ptr<Nazo> createNazo(const std::string& address, std::uint32_t generation,
                                             bool flag, FacadeRemovalCallback callback);
    // The facade of the address has gone; nothing by default.
    virtual void closeDevice(const std::string& address);
};

// A medium whose devices answer their description through a control request.
class ConnectionTypeCommon : public ConnectionType {
public:
    std::uint32_t locality() const override { return Local; }
    // Asks deviceControl for the description block; fewer than 30 bytes throw
    // ErrorCodeException 7. The product id is the device code deviceControl returns.
    AdapterInfo describeDevice(const std::string& address) override;

protected:
    // Sends the request to the device and reads its answer into reply (at most capacity bytes);
    // returns the bytes read and, when deviceCode is given, the device's code.
    virtual std::size_t deviceControl(const std::string& address,
                                      const std::vector<std::uint8_t>& request, std::uint8_t* reply,
                                      std::size_t capacity, std::uint32_t* deviceCode) = 0;
};

// One entry of the medium table.
struct ConnectionTypeCreator {
    // Empty result when the medium cannot be created.
    std::function<std::unique_ptr<ConnectionType>()> create;
    std::string keyword;
    bool enabledByDefault = true;
    // When set, asked before create: false while the machine keeps the medium off by a setting
    // of its own, which is no failure.
    std::function<bool()> switchedOn = nullptr;
    // A medium that reads or writes files or serves a named pipe to any local client: created
    // only when a machine setting turns it on, whatever enabledByDefault says.
    bool guarded = false;
};

} // namespace vx::nazo
