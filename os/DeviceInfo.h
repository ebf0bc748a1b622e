#pragma once
// The device information of the machine: sets of present devices by setup or interface class,
// their interface paths, registry properties and instance tree, and the I/O controls of opened
// devices (USB hubs answer their port queries through them). In Windows terms: SetupAPI, the
// configuration manager and DeviceIoControl. Failures carry the Win32 error numbers (259 no more
// items, 122 buffer too small, 13 invalid data, ...).

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::devices {

using Guid = std::uint8_t[16];

// A device information set; null when it could not be made.
struct DeviceSetObject;
using DeviceSet = DeviceSetObject*;

// One member of a set (SP_DEVINFO_DATA without its size field).
struct DeviceRecord {
    std::uint8_t classGuid[16] = {};
    std::uint32_t instance = 0;
};

// Registry property codes.
enum : std::uint32_t {
    PropertyDeviceDescription = 0,
    PropertyHardwareId = 1,
    PropertyManufacturer = 11,
    PropertyFriendlyName = 12,
};

// The present devices of a setup class, or with `interfaces` of a device-interface class.
DeviceSet getClassDevices(const Guid& guid, bool interfaces);
DeviceSet createEmptyDeviceSet();
void destroyDeviceSet(DeviceSet set);

// False (lastError 259 past the last member) when there is no member at the index.
bool enumDevice(DeviceSet set, std::uint32_t index, DeviceRecord& record);

// The device path of the index-th interface of that class on the device. Answers 0, or the
// error: 259 when the device has no such interface.
std::uint32_t deviceInterfacePath(DeviceSet set, const DeviceRecord& record, const Guid& guid,
                                  std::uint32_t index, std::string& path);

// Reads a registry property into the buffer. Answers 0, or the error: 122 with `required` set
// when the buffer is too small (a null buffer of size 0 asks for the size), 13 when the device
// has no such property.
std::uint32_t getRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  std::uint8_t* buffer, std::uint32_t size,
                                  std::uint32_t& required);
// The same through SetupDiGetDeviceRegistryPropertyW: a text property comes as UTF-16 code units
// (little-endian), its size counted in bytes. The Linux model keeps texts as UTF-8 and hands the
// text properties over as UTF-16 here, any other property as it is.
std::uint32_t getRegistryPropertyWide(DeviceSet set, const DeviceRecord& record,
                                      std::uint32_t property, std::uint8_t* buffer,
                                      std::uint32_t size, std::uint32_t& required);
// Answers 0 or the error.
std::uint32_t setRegistryProperty(DeviceSet set, const DeviceRecord& record, std::uint32_t property,
                                  const std::uint8_t* bytes, std::uint32_t size);

// The configuration manager's instance tree; false when the instance is not known.
bool parentInstance(std::uint32_t instance, std::uint32_t& parent);
// The length of the instance identifier without its terminator.
bool instanceIdSize(std::uint32_t instance, std::uint32_t& size);
// Copies the identifier and its terminator; false when the buffer cannot hold them.
bool instanceId(std::uint32_t instance, char* buffer, std::uint32_t size);

// CreateFileA of a device path for reading and writing; invalidHandle() on failure.
Handle openDevice(const std::string& path, bool shareDelete, bool overlapped);

// DeviceIoControl without overlap; true when the call succeeded.
bool deviceIoControl(Handle device, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize, std::uint32_t& returned);

// The hub I/O controls.
enum : std::uint32_t {
    IoctlUsbGetNodeInformation = 0x220408,
    IoctlUsbGetNodeConnectionInformation = 0x22040C,
    IoctlUsbGetDescriptorFromNodeConnection = 0x220410,
};

} // namespace vx::os::devices
