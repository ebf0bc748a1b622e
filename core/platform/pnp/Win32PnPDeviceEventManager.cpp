/*
 * Supplies the generic device manager with the platform's registration and open calls, aimed at a
 * window or a service. The base classes are built in a fixed order: the calls, then the function
 * objects over them, then the manager that borrows those objects. The factory at the end picks the
 * service or window variant.
 */
#include "core/platform/pnp/Win32PnPDeviceEventManager.h"

#include "core/platform/pnp/WindowPnPDeviceEventManager.h"

namespace vx::sys::win32 {

namespace {
const char* recipientKind(std::uint32_t flags) {
    return (flags & 1) != 0 ? "Service Handle" : "Window Handle";
}
} // namespace

// Both lambdas keep a reference to the calls object, not a copy, so it must live as long as they
// do. In the manager below both are parts of the same object.
PnPCallBindings::PnPCallBindings(const OSCalls& calls)
    : boundRegisterNotification(
          [&calls](const void* filter) { return calls.registerNotification(filter); }),
      boundOpenDevice([&calls](const std::string& path) { return calls.openDevice(path); }) {}

Win32PnPDeviceEventManager::Win32PnPDeviceEventManager(void* recipient, std::uint32_t flags)
    : Logger::Logged("Win32PnPDeviceEventManager", recipientKind(flags)), OSCalls(recipient, flags),
      PnPCallBindings(static_cast<const OSCalls&>(*this)),
      BasePnPDeviceManager(boundRegisterNotification, boundOpenDevice) {}

Win32PnPDeviceEventManager::Win32PnPDeviceEventManager(void* recipient, std::uint32_t flags,
                                                       const std::string& loggerName)
    : Logger::Logged(loggerName, recipientKind(flags)), OSCalls(recipient, flags),
      PnPCallBindings(static_cast<const OSCalls&>(*this)),
      BasePnPDeviceManager(boundRegisterNotification, boundOpenDevice) {}

// Logged is a virtual base here, so this most derived class initializes it, and the initializer
// for it in the Win32PnPDeviceEventManager constructor is skipped.
ServicePnPDeviceEventManager::ServicePnPDeviceEventManager(void* serviceStatusHandle)
    : Logger::Logged("ServicePnPDeviceEventManager",
                     recipientKind(os::devices::NotifyServiceHandle)),
      Win32PnPDeviceEventManager(serviceStatusHandle, os::devices::NotifyServiceHandle,
                                 "ServicePnPDeviceEventManager") {}

std::unique_ptr<IPnPEventManager> createDeviceEventManager(void* serviceStatusHandle) {
    // A null handle is a valid choice, not an error: it selects the window manager.
    if (serviceStatusHandle != nullptr) {
        return std::make_unique<ServicePnPDeviceEventManager>(serviceStatusHandle);
    }
    return std::make_unique<WindowPnPDeviceEventManager>();
}

} // namespace vx::sys::win32
