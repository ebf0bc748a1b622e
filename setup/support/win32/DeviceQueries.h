#pragma once
// Reads of one member of a device information set: its registry properties as text or number,
// and the driver date as text, over the platform's member class. Each query answers with a value
// and never raises: an unreadable item gives an empty text or 0.

#include "core/platform/devinfo/DeviceInfo.h"
#include "os/DeviceInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::win32::device {

// Owns a device information set; destroys it when it goes.
class DeviceSetOwner {
public:
    explicit DeviceSetOwner(os::devices::DeviceSet set) : set_(set) {}
    ~DeviceSetOwner();
    DeviceSetOwner(const DeviceSetOwner&) = delete;
    DeviceSetOwner& operator=(const DeviceSetOwner&) = delete;

    os::devices::DeviceSet get() const { return set_; }

private:
    os::devices::DeviceSet set_;
};

// The present devices of a setup class, or with interfaces of a device-interface class.
std::unique_ptr<DeviceSetOwner> openClassDevices(const os::devices::Guid& classGuid,
                                                 bool interfaces);
// The devices of every class below the enumerator, only the present ones when presentOnly.
std::unique_ptr<DeviceSetOwner> openEnumeratorDevices(const std::string& enumerator,
                                                      bool presentOnly);

// The driver installed on a device; {0, 0, "", ""} when it has none.
struct DriverInfo {
    std::uint32_t versionLow = 0;
    std::uint32_t versionHigh = 0;
    std::wstring date;
    std::wstring service;
};

// Registry property codes (SPDRP_...).
enum : std::uint32_t {
    PropertyDriver = 9,
    PropertyBusNumber = 0x15,
    PropertyAddress = 0x1C,
};

// Queries of one member (the platform's DeviceInfo); an empty member, the end of a walk, answers
// each with an empty text or 0.

// The property up to its first zero; empty when it cannot be read (a failed read of a property
// whose size was known is logged).
std::string textProperty(const DeviceInfo& info, std::uint32_t code);
// The same in the wide form, the text as Windows holds it.
std::wstring wideTextProperty(const DeviceInfo& info, std::uint32_t code);
// Its first 4 bytes as a number when it is exactly 4 bytes long, else 0.
std::uint32_t numberProperty(const DeviceInfo& info, std::uint32_t code);

std::string description(const DeviceInfo& info);
std::string driverKey(const DeviceInfo& info);
std::string manufacturer(const DeviceInfo& info);
// The first entry of the hardware identifiers.
std::wstring hardwareId(const DeviceInfo& info);
std::uint32_t address(const DeviceInfo& info);
std::uint32_t busNumber(const DeviceInfo& info);

// The device instance identifier; empty when it cannot be read.
std::string instanceId(const DeviceInfo& info);
// The device node's status flags; 0 when they cannot be read.
std::uint32_t status(const DeviceInfo& info);
DriverInfo driverInfo(const DeviceInfo& info);

// The member at the index, or an empty one when there is none.
DeviceInfo member(os::devices::DeviceSet set, std::uint32_t index);

// A FILETIME (100-nanosecond intervals since 1 January 1601, UTC) as "dd/mm/yyyy", the day and
// month with two digits; at most 10 characters are kept.
std::wstring driverDateText(std::uint64_t fileTime);

} // namespace vx::sys::win32::device
