/*
 * Keeps a suspended flag in step with the USB switch, the management channel and the firmware
 * trace. The setters record why suspending is or is not permitted and may wake the device at once;
 * going to sleep waits for the next update. A block outweighs both the suspend condition and the
 * absence of used heads.
 */
#include "core/device/device/NazoSelectiveSuspender.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/win32/WindowsVersion.h"

#include <mutex>

namespace vx::nazo::vx3::device {

NazoSelectiveSuspenderImpl::NazoSelectiveSuspenderImpl(ManagementProtocolIo& io,
                                                       FirmwareTraceLogger& traceLogger,
                                                       SelectiveSuspendSwitch& controller)
    : io_(io), traceLogger_(traceLogger), controller_(controller) {}

// The caller holds the lock. USB suspend is switched off before the channel and the trace resume,
// so neither starts up while the link may still suspend.
void NazoSelectiveSuspenderImpl::wake() {
    suspended_ = false;
    controller_.setSelectiveSuspend(false);
    io_.setSuspended(false);
    traceLogger_.setEnabled(true);
}

// True only on the call that suspends: with the condition set and no block, a first call returns
// true and a second false. A call that wakes the device also returns false.
bool NazoSelectiveSuspenderImpl::update() {
    sys::ScopedLock lock(lock_);
    if (!allowed()) {
        if (suspended_)
            wake();
        return false;
    }
    if (suspended_)
        return false;
    suspended_ = true;
    traceLogger_.setEnabled(false);
    io_.setSuspended(true);
    controller_.queryDeviceState();
    controller_.setSelectiveSuspend(true);
    return true;
}

bool NazoSelectiveSuspenderImpl::isSuspended() {
    sys::ScopedLock lock(lock_);
    return suspended_;
}

bool NazoSelectiveSuspenderImpl::setSuspendCondition(bool condition) {
    sys::ScopedLock lock(lock_);
    const bool previous = condition_;
    condition_ = condition;
    // With no heads in use the device may stay suspended even though the condition is gone.
    if (!condition && !noHeadsInUse_ && suspended_)
        wake();
    return previous;
}

void NazoSelectiveSuspenderImpl::setHeadsInUse(bool inUse) {
    sys::ScopedLock lock(lock_);
    noHeadsInUse_ = !inUse;
    // Losing the last used head also lifts a block. The nested call takes lock_ again, which works
    // because the lock is re-entrant.
    if (!inUse)
        setSuspendBlocked(false);
}

bool NazoSelectiveSuspenderImpl::setSuspendBlocked(bool blocked) {
    sys::ScopedLock lock(lock_);
    const bool previous = blocked_;
    blocked_ = blocked;
    if (blocked && suspended_)
        wake();
    return previous;
}

bool NazoSelectiveSuspenderImpl::queryDeviceState() {
    sys::ScopedLock lock(lock_);
    // The controller is asked only while suspended; otherwise the answer is false without touching
    // the link.
    return suspended_ && controller_.queryDeviceState() != 0;
}

bool selectiveSuspendEnabled() {
    try {
        sys::option::RegistryDataStore core("Core", false);
        sys::option::Bool enabled("USBSelectiveSuspend", true,
                                  "let idle adapters enter USB selective suspend");
        enabled.setMachineOnly(true);
        enabled.load(core);
        return enabled.get();
    } catch (const sys::PersistException& failure) {
        const sys::Logger::Logged reader("NazoSelectiveSuspender");
        VX_LOG_AT(reader, sys::Logger::Warn)
            << "\"USBSelectiveSuspend\" not read, taken as true: " << failure.what();
        return true;
    }
}

bool selectiveSuspendAllowed() {
    return selectiveSuspendEnabled() && sys::win32::getWindowsVersion() >= 10;
}

std::unique_ptr<INazoSelectiveSuspender>
NazoSelectiveSuspenderFactory::create(ManagementProtocolIo& io, FirmwareTraceLogger& traceLogger,
                                      SelectiveSuspendSwitch& controller) {
    if (selectiveSuspendAllowed()) {
        if (!controller.canSwitch()) {
            static std::once_flag logged;
            std::call_once(logged, [] {
                const sys::Logger::Logged factory("NazoSelectiveSuspender");
                VX_LOG_AT(factory, sys::Logger::Info)
                    << "USB selective suspend is not used: the USB link cannot switch it";
            });
            return std::make_unique<NullNazoSelectiveSuspender>();
        }
        auto suspender = std::make_unique<NazoSelectiveSuspenderImpl>(io, traceLogger, controller);
        // Puts the link in the state the new suspender assumes, since its suspended flag starts as
        // false.
        controller.setSelectiveSuspend(false);
        return suspender;
    }
    return std::make_unique<NullNazoSelectiveSuspender>();
}

} // namespace vx::nazo::vx3::device
