/*
 * Builds and tears down the core's services around one singleton. Start creates the message queue
 * and power hub, registers the bus, creates and starts the director, then makes the filtering
 * manager and the brander; the director and the last two may be absent. Later parts hold pointers
 * or references to earlier ones, so release runs backwards. The unique pointers own the objects,
 * while atomic views let other threads read the director and hub without a lock. The guarded
 * functions at the end turn errors into -1.
 */
#include "core/entry/VxidPosixVxm.h"

#include "core/entry/LoadTimeObjects.h"
#include "core/entry/PnpManagerFactory.h"
#include "core/platform/branding/VextrelUsbDeviceBrander.h"
#include "core/platform/usb/simulators/SystemSimulatorChannels.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/services/Services.h"
#include "core/sys/text/StringUtils.h"

#include <exception>
#include <stdexcept>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

using sys::Logger::Logged;
namespace Logger = sys::Logger;

namespace vxid_posix_vxm {

// The viewers one director drives at most.
constexpr std::int32_t ViewerLimit = 14;

// Runs one release step; a failure is logged and the next step still runs.
template <class Step> void releaseStep(const Logged& log, const char* what, Step step) {
    try {
        step();
    } catch (...) {
        VX_LOG_AT(log, Logger::Error)
            << "releasing the " << what << " failed: " << sys::describeCurrentException();
    }
}

// The four branches of the guards, each logged at ERROR and answered with -1.
template <class Call> std::int32_t guarded(const Logged& log, Call call) {
    // Handlers are tried in order, so the core's own exception type stays ahead of the broader
    // ones and the catch-all stays last. Each one falls through to the -1 below.
    try {
        return call();
    } catch (const sys::Exception& error) {
        VX_LOG_AT(log, Logger::Error) << "core error: " << sys::toNarrow(error.message());
    } catch (const std::exception& error) {
        VX_LOG_AT(log, Logger::Error) << "standard exception: " << error.what();
    } catch (const char* text) {
        VX_LOG_AT(log, Logger::Error) << "thrown text: " << (text != nullptr ? text : "(null)");
    } catch (...) {
        VX_LOG_AT(log, Logger::Error) << "unknown exception";
    }
    return -1;
}

} // namespace vxid_posix_vxm

// Once the pointer is stored, callers skip the lock. It is stored only after construction has
// finished, so a non-null value means a complete object; threads that race on first use queue at
// the lock and get the same static.
VxidPosixVxm& VxidPosixVxm::instance() {
    static std::atomic<VxidPosixVxm*> cached{nullptr};
    VxidPosixVxm* existing = cached.load();
    if (existing != nullptr)
        return *existing;
    sys::ScopedLock lock(coreSingletonLock());
    static VxidPosixVxm core;
    cached.store(&core);
    return core;
}

// The core's parts that answer through hooks of lower folders: the brander over this bus, and
// the simulator channels that simulated adapters (when the machine enables them) talk through.
VxidPosixVxm::VxidPosixVxm() : Logged(""), bus_(&sys::usb::BusVxid::instance()) {
    branding::installUsbDeviceBranderFactory(bus_);
    sys::usb::installSystemSimulatorChannels();
}

// The views go first so that the getters answer null before their objects die. The director goes
// before the hub and queue, whose raw pointers it was given.
VxidPosixVxm::~VxidPosixVxm() {
    directorView_.store(nullptr);
    powerHubView_.store(nullptr);
    deviceBrander_.reset();
    pnpManager_.reset();
    director_.reset();
    powerHub_.reset();
    messageQueue_.reset();
}

std::int32_t VxidPosixVxm::start() {
    VX_LOG(Logger::Debug) << "start";
    if (started_.load()) {
        VX_LOG(Logger::Debug) << "the core runs already";
        return 0;
    }
    build();
    // Set only after the build returns; a build that throws leaves it false, and the next start
    // builds again.
    started_.store(true);
    return 0;
}

void VxidPosixVxm::build() {
    // Tells a director that was merely created from one whose start returned; only the latter is
    // stopped after a failure.
    bool directorStarted = false;
    try {
        messageQueue_ = sys::createMessageQueue();
        powerHubView_.store(nullptr);
        powerHub_ = sys::createPowerChangeNotifierHub();
        powerHubView_.store(powerHub_.get());

        sys::pnpEventManagerProvider().registerService(bus_);
        // Set after the registration succeeds. If creating the power hub throws, for example, this
        // is still false and the cleanup leaves the registry alone.
        busRegistered_ = true;

        // The hub and queue are lent as raw pointers and stay owned here, so both must outlive the
        // director.
        director_ = posixvxm::createDirector(vxid_posix_vxm::ViewerLimit, powerHub_.get(),
                                             messageQueue_.get());
        if (director_) {
            // Published before its start, so getDirector already answers while the director is
            // starting.
            directorView_.store(director_.get());
            director_->start();
            directorStarted = true;
        } else {
            VX_LOG(Logger::Info) << "no display director in this core: skipped";
        }

        pnpManager_ = createFilteringPnpManager();
        if (pnpManager_) {
            // The brander is made from a reference to the manager, hence its earlier release in
            // each teardown path.
            deviceBrander_ = sys::createUsbDeviceBrander(*pnpManager_);
            if (!deviceBrander_)
                VX_LOG(Logger::Info) << "no USB device brander in this core: skipped";
        } else {
            VX_LOG(Logger::Info)
                << "no filtering Plug and Play manager in this core: it and the USB device "
                   "brander skipped";
        }
    } catch (...) {
        // Kept so that the caller receives the original error, whatever the release steps meet.
        const std::exception_ptr error = std::current_exception();
        VX_LOG(Logger::Error) << "the start failed: " << sys::describeCurrentException()
                              << "; releasing what it made";
        releaseAfterFailedStart(directorStarted);
        std::rethrow_exception(error);
    }
}

void VxidPosixVxm::releaseAfterFailedStart(bool directorStarted) {
    using vxid_posix_vxm::releaseStep;
    releaseStep(*this, "USB device brander", [this] { deviceBrander_.reset(); });
    releaseStep(*this, "filtering Plug and Play manager", [this] { pnpManager_.reset(); });
    releaseStep(*this, "display director", [this, directorStarted] {
        // Moving the director into a local empties the member at once and destroys the object when
        // the step ends, even if its stop throws.
        directorView_.store(nullptr);
        // A director whose own start failed has released what that start made.
        std::unique_ptr<posixvxm::Director> director = std::move(director_);
        if (director && directorStarted)
            director->stop();
    });
    releaseStep(*this, "USB bus registration", [this] { unregisterBus(); });
    releaseStep(*this, "power hub", [this] {
        powerHubView_.store(nullptr);
        powerHub_.reset();
    });
    releaseStep(*this, "message queue", [this] { messageQueue_.reset(); });
}

std::int32_t VxidPosixVxm::stop() {
    VX_LOG(Logger::Debug) << "stop";
    if (!started_.load())
        return 0;
    deviceBrander_.reset();
    pnpManager_.reset();
    if (director_) {
        director_->stop();
        directorView_.store(nullptr);
        director_.reset();
    }
    // Reached only when the director is gone. A throw from its stop keeps the flag true, so
    // another stop starts again from the top, where resetting an already empty pointer does
    // nothing.
    started_.store(false);
    unregisterBus();
    powerHubView_.store(nullptr);
    powerHub_.reset();
    messageQueue_.reset();
    return 0;
}

// The flag makes this harmless to repeat, and it is cleared only after the registry call returns.
void VxidPosixVxm::unregisterBus() {
    if (!busRegistered_)
        return;
    sys::pnpEventManagerProvider().unregisterService(bus_);
    busRegistered_ = false;
}

std::int32_t startCoreGuarded() {
    const Logged log("VXM main");
    VX_LOG_AT(log, Logger::Always) << "starting the core";
    // The singleton is fetched inside the guard, so an error from its constructor also becomes -1.
    return vxid_posix_vxm::guarded(log, [] { return VxidPosixVxm::instance().start(); });
}

std::int32_t stopCoreGuarded() {
    const Logged log("VXM main");
    return vxid_posix_vxm::guarded(log, [&log] {
        const std::int32_t result = VxidPosixVxm::instance().stop();
        VX_LOG_AT(log, Logger::Always) << "the core has stopped";
        return result;
    });
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
