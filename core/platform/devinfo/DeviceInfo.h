#pragma once
// One member of a device information set: its instance, parent and registry properties. A
// DeviceInfo borrows the set handle of its DeviceInfoSet, which must outlive it; an empty one
// (null set) stands for a missing member and ends a walk. Copied by value.

#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"
#include "core/sys/win32/ScopedHandle.h"
#include "os/DeviceInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::win32::device {

class InterfaceInfo;

class DeviceInfo : public Logger::Logged {
public:
    DeviceInfo();
    DeviceInfo(os::devices::DeviceSet set, const os::devices::DeviceRecord& record);

    os::devices::DeviceSet set() const { return deviceInfoSet_; }
    const os::devices::DeviceRecord& record() const { return deviceInfoData_; }
    bool isEmpty() const { return deviceInfoSet_ == nullptr; }

    // The instance identifier, or "Unknown" when the configuration manager cannot size it.
    std::string getInstanceId() const;
    // The parent's instance; 0 when it cannot be read.
    std::uint32_t getParent() const;
    InterfaceInfo getInterface(const GUID& interfaceGuid, std::uint32_t index) const;

    // False without a log line when the property is absent or empty; a failed read is logged.
    bool registryProperty(std::uint32_t property, std::vector<std::uint8_t>& bytes) const;
    // The property's text up to its first NUL (a multi-string's first text); empty on failure.
    std::string registryPropertyText(std::uint32_t property) const;

protected:
    DeviceInfo(const std::string& loggerName, const DeviceInfo& other);

private:
    os::devices::DeviceSet deviceInfoSet_;
    os::devices::DeviceRecord deviceInfoData_;
};

// The instance identifier of any instance, "Unknown" when it cannot be sized.
std::string instanceIdOf(std::uint32_t instance);

} // namespace vx::sys::win32::device

namespace vx::sys::win32::usbhub {

// A member of the set of USB hub interfaces.
class DeviceInfo : public device::DeviceInfo {
public:
    explicit DeviceInfo(const device::DeviceInfo& member);
    // A synchronous handle on the hub's interface 0; invalid when it cannot be opened.
    ScopedHandle openHub() const;
};

} // namespace vx::sys::win32::usbhub
