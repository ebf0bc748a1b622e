#pragma once
// A UPnP device found by a DeviceWatcher, and the events that report devices arriving and
// leaving.

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::upnp {

// A read-only view of one device. A text is empty when the device gives none or cannot be
// asked; characters beyond ASCII become "?". A flag is false then.
class Device {
public:
    virtual std::string getUniqueDeviceName() const = 0;
    virtual std::string getDocumentUrl() const = 0;
    virtual std::string getFriendlyName() const = 0;
    virtual bool isRootDevice() const = 0;
    virtual bool hasChildren() const = 0;
    virtual std::string getDescription() const = 0;
    virtual std::string getType() const = 0;
    virtual std::string getManufacturerName() const = 0;
    virtual std::string getManufacturerUrl() const = 0;
    virtual std::string getUpc() const = 0;
    virtual std::string getModelName() const = 0;
    virtual std::string getModelNumber() const = 0;
    virtual std::string getModelUrl() const = 0;
    virtual std::string getSerialNumber() const = 0;
    virtual std::string getPresentationUrl() const = 0;
    virtual ~Device() = default;
};

struct DiscoverEvent {
    enum Kind : std::uint32_t { DeviceAdded = 1, DeviceRemoved = 2 };
    std::uint32_t kind = DeviceAdded;
    // Set for DeviceAdded; subscribers may keep it beyond the event.
    std::shared_ptr<Device> device;
    // Set for DeviceRemoved.
    std::string uniqueDeviceName;
};

} // namespace vx::sys::upnp
