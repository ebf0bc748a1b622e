#pragma once
// One attached USB device with what its descriptors say of it. Accessors answer values fixed at
// construction and need no lock.

#include "core/platform/usb/descriptors/ConfigDescriptor.h"
#include "core/platform/usb/handles/Handle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::usb {

class Device {
public:
    Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    virtual ~Device() = default;

    // From a process-wide 8-bit counter: tells apart devices without a serial number.
    virtual std::uint8_t deviceNumber() const = 0;
    virtual std::uint16_t vendorId() const = 0;
    virtual std::uint16_t productId() const = 0;
    virtual std::uint16_t bcdUsb() const = 0;
    // "USB_" followed by the location text (DevicePaths.h).
    virtual std::string connectionName() const = 0;
    virtual std::string product() const = 0;
    virtual std::string manufacturer() const = 0;
    virtual std::string serialNumber() const = 0;
    // Reads a string descriptor now; host failures are thrown as _MUXCORE_STATUS.
    virtual std::string getStringDescriptor(std::uint8_t index) = 0;
    // Valid while the device lives.
    virtual const ConfigDescriptor& getConfiguration() const = 0;
    // The handle opened at arrival; the same one on every call.
    virtual std::shared_ptr<Handle> open() = 0;
};

// The device numbers, the ids and the connection name rule common to every device.
class BaseDevice : public Device {
public:
    std::uint8_t deviceNumber() const override { return deviceNumber_; }
    std::uint16_t vendorId() const override { return vendorId_; }
    std::uint16_t productId() const override { return productId_; }
    std::uint16_t bcdUsb() const override { return bcdUsb_; }
    std::string connectionName() const override;

protected:
    BaseDevice(std::uint8_t deviceNumber, std::uint16_t vendorId, std::uint16_t productId,
               std::uint16_t bcdUsb)
        : deviceNumber_(deviceNumber), vendorId_(vendorId), productId_(productId), bcdUsb_(bcdUsb) {
    }

private:
    std::uint8_t deviceNumber_;
    std::uint16_t vendorId_;
    std::uint16_t productId_;
    std::uint16_t bcdUsb_;
};

// Devices that have a device path answer it; found from a Device by dynamic_cast.
class DevicePath {
public:
    virtual ~DevicePath() = default;
    virtual std::string devicePath() const = 0;
};

} // namespace vx::sys::usb
