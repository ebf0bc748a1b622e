#pragma once
// A device announced by the host, with its handle, configuration and device path, and the
// factory that builds it from the host's services.

#include "core/platform/usb/Device.h"
#include "core/platform/usb/HostInterface.h"
#include "core/platform/usb/handles/HandleVxid.h"
#include "core/sys/object/Guid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::usb {

class DeviceVxid : public BaseDevice, public DevicePath {
public:
    // Reads the three strings the descriptor names (an index of 0 names none) and takes a new
    // GUID; host failures are thrown as _MUXCORE_STATUS.
    DeviceVxid(const std::uint8_t (&descriptor)[18], std::shared_ptr<HandleVxid> handle);

    std::string product() const override { return product_; }
    std::string manufacturer() const override { return manufacturer_; }
    std::string serialNumber() const override { return serialNumber_; }
    // After the device has left the host is not asked: _MUXCORE_STATUS -1.
    std::string getStringDescriptor(std::uint8_t index) override;
    const ConfigDescriptor& getConfiguration() const override;
    std::shared_ptr<Handle> open() override { return handle_; }
    std::string devicePath() const override;

    virtual void invalidateHandle() { handle_->invalidate(); }
    virtual std::int32_t interfaceNumber() const { return handle_->config().interfaceNumber(); }

    const GUID& guid() const { return guid_; }
    const std::shared_ptr<HandleVxid>& handle() const { return handle_; }

private:
    // The tests' view of the process's device counter.
    friend struct DeviceVxidTestAccess;

    // The number the next device gets.
    static std::uint8_t nextDeviceNumber();

    std::shared_ptr<HandleVxid> handle_;
    GUID guid_{};
    std::string product_;
    std::string manufacturer_;
    std::string serialNumber_;
};

// Opens the host device and builds its configuration, handle and device; host failures are
// thrown as _MUXCORE_STATUS.
std::shared_ptr<DeviceVxid> createDevice(void* hostDevice, const _MUXCOREDDI_USB* hostTable);

} // namespace vx::sys::usb
