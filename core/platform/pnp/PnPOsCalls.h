#pragma once
// The two operating-system calls of the Plug and Play managers, injected as function objects so
// that a manager can be driven by a window, a service or a test: registering a device-change
// notification for a filter block, and opening a device by its path.

#include "os/DeviceNotification.h"
#include "os/Handle.h"

#include <functional>
#include <memory>
#include <string>

namespace vx::sys::win32 {

struct CloseDeviceNotification {
    void operator()(os::devices::NotificationHandle notification) const;
};

// Null (or the invalid-handle value) when the call failed.
using NotificationRegistration =
    std::unique_ptr<os::devices::NotificationObject, CloseDeviceNotification>;
// A device opened by its path: a kernel handle, held by the kernel handles' one owner.
using DeviceHandle = os::OwnedHandle;

using RegisterNotification = std::function<NotificationRegistration(const void* filter)>;
using OpenDevice = std::function<DeviceHandle(const std::string& path)>;

// Registers the filter's notifications. A failed registration comes back empty (never the
// invalid-handle value) with the system's error code in `error`; `error` is 0 otherwise.
NotificationRegistration registerOrEmpty(const RegisterNotification& registerNotification,
                                         const void* filter, std::uint32_t& error);

// The platform's calls for one recipient: a window or a service status handle.
class OSCalls {
public:
    OSCalls(void* recipient, std::uint32_t flags) : recipient_(recipient), flags_(flags) {}

    NotificationRegistration registerNotification(const void* filter) const;
    // Opens for reading and writing, shared for both.
    DeviceHandle openDevice(const std::string& path) const;

    std::uint32_t flags() const { return flags_; }

private:
    void* recipient_;
    std::uint32_t flags_;
};

} // namespace vx::sys::win32
