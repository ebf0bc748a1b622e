#pragma once
// The core's top object: the process-wide services that everything else hangs from (the message
// queue, the power-change hub, the display director, the filtering Plug and Play manager and the
// USB device brander), and the USB bus registered as the process's Plug and Play service while
// the core runs.
//
// Start and stop run on the host's thread that calls the exports, one at a time. getDirector and
// getPowerHub may be called on any thread while the core runs.

#include "core/entry/Director.h"
#include "core/platform/usb/BusVxid.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/object/Identity.h"
#include "core/sys/power/PowerChangeNotifierHub.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

class IVxidPosixVxm {
public:
    virtual std::int32_t start() = 0;
    virtual std::int32_t stop() = 0;
    virtual posixvxm::Director* getDirector() = 0;
    virtual sys::PowerChangeNotifierHub* getPowerHub() = 0;

protected:
    ~IVxidPosixVxm() = default;
};

class VxidPosixVxm : public IVxidPosixVxm, public virtual sys::Logger::Logged {
public:
    // The singleton, made on first use under the core singleton lock.
    static VxidPosixVxm& instance();

    // 0, also when the core runs already. A step that throws releases what the start made, in
    // reverse order, before the error leaves, so that a later start begins from nothing.
    std::int32_t start() override;
    // 0, also when the core is stopped. A step that throws ends the stop there.
    std::int32_t stop() override;
    posixvxm::Director* getDirector() override { return directorView_.load(); }
    sys::PowerChangeNotifierHub* getPowerHub() override { return powerHubView_.load(); }

    // Destroys what exists without stopping the director or touching the service registration.
    ~VxidPosixVxm();
    VxidPosixVxm(const VxidPosixVxm&) = delete;
    VxidPosixVxm& operator=(const VxidPosixVxm&) = delete;

private:
    // The tests' view of whether the core runs.
    friend struct VxidPosixVxmTestAccess;

    VxidPosixVxm();
    bool isStarted() const { return started_.load(); }
    void build();
    // Releases what exists in reverse order of creation; every step runs, a failing one is
    // logged.
    void releaseAfterFailedStart(bool directorStarted);
    void unregisterBus();

    std::unique_ptr<sys::MessageQueue> messageQueue_;
    std::unique_ptr<sys::PowerChangeNotifierHub> powerHub_;
    std::unique_ptr<posixvxm::Director> director_;
    std::unique_ptr<sys::IPnPEventManager> pnpManager_;
    std::unique_ptr<sys::Identity> deviceBrander_;
    sys::usb::BusVxid* bus_;

    // What readers on other threads see of the owned objects.
    std::atomic<posixvxm::Director*> directorView_{nullptr};
    std::atomic<sys::PowerChangeNotifierHub*> powerHubView_{nullptr};
    std::atomic<bool> started_{false};
    bool busRegistered_ = false;
};

// The guards of the exports: every error of the call is logged under "VXM main" and answered
// with -1.
std::int32_t startCoreGuarded();
std::int32_t stopCoreGuarded();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
