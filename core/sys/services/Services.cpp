/*
 * Holds the process-wide event manager slot, created on first use, and the exchangeable factory
 * for USB device branders.
 */
#include "core/sys/services/Services.h"

#include <mutex>

namespace vx::sys {

namespace {
std::mutex branderLock;
UsbDeviceBranderFactory branderFactory;
} // namespace

ServiceProvider<IPnPEventManager>& pnpEventManagerProvider() {
    static ServiceProvider<IPnPEventManager> provider;
    return provider;
}

std::unique_ptr<PowerChangeNotifierHub> createPowerChangeNotifierHub() {
    return std::make_unique<PowerChangeNotifierHub>();
}

void setUsbDeviceBranderFactory(UsbDeviceBranderFactory factory) {
    std::lock_guard guard(branderLock);
    branderFactory = std::move(factory);
}

std::unique_ptr<Identity> createUsbDeviceBrander(IPnPEventManager& manager) {
    UsbDeviceBranderFactory factory;
    {
        std::lock_guard guard(branderLock);
        // Calling a copy after the lock is released lets the factory call
        // setUsbDeviceBranderFactory itself without blocking on the non-recursive mutex.
        factory = branderFactory;
    }
    return factory ? factory(manager) : nullptr;
}

} // namespace vx::sys
