#pragma once
// One device interface of a device: read at construction; an interface that could not be read
// has an empty path.

#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"
#include "core/sys/win32/ScopedHandle.h"
#include "os/DeviceInfo.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32::device {

class InterfaceInfo : public Logger::Logged {
public:
    InterfaceInfo(os::devices::DeviceSet set, const os::devices::DeviceRecord& record,
                  const GUID& interfaceGuid, std::uint32_t index);

    bool isValid() const { return !failed_; }
    const std::string& getDevicePath() const { return devicePath_; }
    // Opened for reading and writing with every sharing mode; invalid when it cannot be opened.
    ScopedHandle open(bool synchronous = true) const;

private:
    bool failed_ = true;
    std::string devicePath_;
};

} // namespace vx::sys::win32::device
