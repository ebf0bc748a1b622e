/*
 * Builds a device from the 18-byte USB device descriptor the host fills in, and answers for its
 * texts, configuration and path. createDevice opens the host device, makes the configuration and
 * the handle, and passes both on to the constructor, which reads the strings through that handle.
 * Host failures travel as thrown _MUXCORE_STATUS values, which BusVxid::deviceArrived catches and
 * returns.
 */
#include "core/platform/usb/DeviceVxid.h"

#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/Results.h"
#include "core/platform/usb/descriptors/StringDescriptorReader.h"
#include "core/sys/object/Uuid.h"

#include <atomic>
#include <cstring>

namespace vx::sys::usb {

namespace device_vxid {

// Eight bits wrap from 255 to 0, so a number comes back after 256 devices.
std::atomic<std::uint8_t>& deviceCounter() {
    static std::atomic<std::uint8_t> counter{0};
    return counter;
}

std::uint16_t word(const std::uint8_t (&descriptor)[18], std::size_t offset) {
    // USB words are little-endian: bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(descriptor[offset] | (descriptor[offset + 1] << 8));
}

} // namespace device_vxid

std::string BaseDevice::connectionName() const {
    return makeConnectionName(productId(), deviceNumber(), serialNumber());
}

DeviceVxid::DeviceVxid(const std::uint8_t (&descriptor)[18], std::shared_ptr<HandleVxid> handle)
    : BaseDevice(device_vxid::deviceCounter().fetch_add(1), device_vxid::word(descriptor, 8),
                 device_vxid::word(descriptor, 10), device_vxid::word(descriptor, 2)),
      handle_(std::move(handle)) {
    // handle_ must be set by now, since getStringDescriptor goes through it. A throw here ends the
    // construction, and the device number taken above stays used.
    product_ = getStringDescriptor(descriptor[15]);
    manufacturer_ = getStringDescriptor(descriptor[14]);
    serialNumber_ = getStringDescriptor(descriptor[16]);
    const Uuid created = Uuid::create();
    // The GUID is made anew for each object, so an adapter plugged in again gets another one.
    std::memcpy(&guid_, created.bytes(), sizeof guid_);
}

std::uint8_t DeviceVxid::nextDeviceNumber() {
    // Only looks at the counter and reserves nothing; a device built meanwhile by another thread
    // may take this number.
    return device_vxid::deviceCounter().load();
}

std::string DeviceVxid::getStringDescriptor(std::uint8_t index) {
    void* const device = handle_->hostDevice();
    if (device == nullptr || handle_->hostTable() == nullptr)
        throw static_cast<_MUXCORE_STATUS>(ResultFailed);
    return readStringDescriptor(*handle_->hostTable(), device, index);
}

const ConfigDescriptor& DeviceVxid::getConfiguration() const {
    return handle_->config().configurations();
}

std::string DeviceVxid::devicePath() const {
    return makeDevicePath(vendorId(), productId(), serialNumber_, interfaceNumber());
}

std::shared_ptr<DeviceVxid> createDevice(void* hostDevice, const _MUXCOREDDI_USB* hostTable) {
    if (hostTable == nullptr)
        throw static_cast<_MUXCORE_STATUS>(ResultInvalidArgument);
    std::uint8_t descriptor[18] = {};
    const std::int32_t opened = hostTable->pfnOpenDevice(hostDevice, descriptor);
    // Only a negative result is a failure; zero and positive ones go on.
    if (opened < 0)
        throw static_cast<_MUXCORE_STATUS>(opened);
    auto config = std::make_shared<ConfigVxid>(hostDevice, hostTable);
    auto handle = std::make_shared<HandleVxid>(hostDevice, hostTable, std::move(config),
                                               HandleVxid::defaultContextFactory());
    return std::make_shared<DeviceVxid>(descriptor, std::move(handle));
}

} // namespace vx::sys::usb
