/*
 * Controls one Windows service through an open handle: it starts or resumes, stops, restarts and
 * deletes the service and reads its start type. Raw status codes are folded by stateOf into a few
 * states, and waitForState polls until the state matches a mask or the time runs out. As the
 * constructor does, start and stop first let a pending change settle, then query again and act on
 * that answer. Control operations report through a bool and the log, while openService and
 * acceptsControls throw.
 */
#include "setup/support/win32/service/ServiceController.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"
#include "os/Error.h"

#include <vector>

namespace vx::sys::win32::service {

namespace {

constexpr std::uint32_t ErrorServiceCannotAcceptCtrl = 1061;
constexpr std::uint32_t ErrorServiceNotActive = 1062;
constexpr std::uint32_t ErrorServiceMarkedForDelete = 1072;
constexpr std::uint32_t OpenServiceFailed = 31;
constexpr int ConfigReadAttempts = 5;

// The four pending codes become one state, as the callers just need to know that a change is under
// way. Any code not listed, the system's own stopped code among them, becomes Stopped, so this is
// for a status that was really read; state() answers Unknown for a failed query.
ServiceState stateOf(std::uint32_t currentState) {
    switch (currentState) {
    case os::service::Paused:
        return Paused;
    case os::service::Running:
        return Running;
    case os::service::StartPending:
    case os::service::StopPending:
    case os::service::ContinuePending:
    case os::service::PausePending:
        return Pending;
    default:
        return Stopped;
    }
}

} // namespace

ServiceHandle::ServiceHandle(os::service::ServiceHandle handle, const std::string& serviceName)
    : Logged("ServiceController", serviceName), handle_(handle) {}

ServiceHandle::~ServiceHandle() = default;

ServiceController::ServiceController(os::service::ServiceHandle handle,
                                     const std::string& serviceName, const Clock& clock)
    : ServiceHandle(handle, serviceName), name_(serviceName), clock_(clock) {
    // May block for about StateTimeoutMs. The result is dropped: a service still pending then
    // gives a usable object, since start and stop wait again.
    waitForState(NotPendingMask, PollIntervalMs, StateTimeoutMs);
}

ServiceController::ServiceController(os::service::ServiceHandle handle,
                                     const std::string& serviceName)
    : ServiceController(handle, serviceName, StopWatchClock::instance()) {}

bool ServiceController::readStatus(os::service::ServiceStatus& status) const {
    if (os::service::queryStatus(handle(), status))
        return true;
    const std::uint32_t error = os::lastError();
    VX_LOG(Logger::Warn) << "status of " << name_
                         << " not read: err=" << describeSystemError(error);
    // Logging may change the thread's last error, so it is saved before and put back after;
    // acceptsControls reads it to build its exception.
    os::setLastError(error);
    return false;
}

ServiceState ServiceController::state() const {
    os::service::ServiceStatus status;
    return readStatus(status) ? stateOf(status.currentState) : Unknown;
}

bool ServiceController::waitForState(std::uint32_t mask, std::int32_t pollMs,
                                     std::int32_t timeoutMs) const {
    const std::int64_t start = clock_.now();
    for (;;) {
        // Time is checked before the state, so a timeout of 0 answers false without a query. With
        // a poll of 100 ms and a timeout of 250 ms, queries run at about 0, 100 and 200 ms, and
        // the call gives up at 300.
        if (clock_.ticksToMilliseconds(clock_.now() - start) >= timeoutMs)
            return false;
        if ((mask & state()) != 0)
            return true;
        clock_.sleep(pollMs);
    }
}

// The requested argument is the result of the system call made in the caller's argument list;
// nothing may run between that call and this one, or the last error read here would belong to
// something else.
bool ServiceController::runningAfter(const char* attempt, bool requested) {
    if (!requested) {
        const std::uint32_t error = os::lastError();
        VX_LOG(Logger::Info) << name_ << ": " << attempt
                             << "Failed err=" << describeSystemError(error);
        return false;
    }
    // An accepted request just means that the service has begun to start or resume; success is
    // claimed when a later query reports Running.
    const bool running = waitForState(Running, PollIntervalMs, StateTimeoutMs);
    VX_LOG(Logger::Info) << name_ << ": " << attempt
                         << (running ? "Succeeded" : "Timed out whilst waiting");
    return running;
}

bool ServiceController::start() {
    // The result is not needed, because the switch queries the state anew and its default branch
    // takes a service that is still pending.
    waitForState(NotPendingMask, PollIntervalMs, StateTimeoutMs);
    switch (state()) {
    case Running:
        VX_LOG(Logger::Info) << name_ << ": already running";
        return true;
    case Stopped:
        return runningAfter("Stopped, attempting to start...", os::service::startService(handle()));
    // A paused service is still active, so it gets a continue control instead of a second start.
    case Paused: {
        os::service::ServiceStatus status;
        return runningAfter(
            "Currently paused, attempting to resume...",
            os::service::controlService(handle(), os::service::ControlContinue, status));
    }
    default:
        VX_LOG(Logger::Info) << name_ << ": not started, its state is pending or unknown";
        return false;
    }
}

bool ServiceController::stop() {
    waitForState(NotPendingMask, PollIntervalMs, StateTimeoutMs);
    // Read once, so that both tests below judge the same answer.
    const ServiceState current = state();
    if (current == Stopped) {
        VX_LOG(Logger::Info) << name_ << ": already stopped";
        return true;
    }
    if (current == Unknown) {
        VX_LOG(Logger::Info) << name_ << ": not stopped, its state is unknown";
        return false;
    }
    // Running, paused and still pending services all get as far as the stop request.
    const std::string text = "Running, Attempting to stop...";
    os::service::ServiceStatus status;
    if (!os::service::controlService(handle(), os::service::ControlStop, status)) {
        const std::uint32_t error = os::lastError();
        // Not active, or not accepting the control now: it may be on its way down already.
        if (error != ErrorServiceNotActive && error != ErrorServiceCannotAcceptCtrl) {
            VX_LOG(Logger::Info) << name_ << ": " << text
                                 << "Failed to stop: state=" << status.currentState
                                 << " err=" << describeSystemError(error);
            return false;
        }
    }
    // Follows an accepted request and the two tolerated errors alike, so the answer rests on the
    // state seen, not on how the request went.
    const bool stopped = waitForState(Stopped, PollIntervalMs, StateTimeoutMs);
    VX_LOG(Logger::Info) << name_ << ": " << text
                         << (stopped ? "Succeeded." : "Timed out whilst waiting");
    return stopped;
}

bool ServiceController::restart() {
    VX_LOG(Logger::Info) << name_ << ": restarting";
    const bool stopped = stop();
    // Tried even after a failed stop, so that a service that went down late is brought up again.
    // If it stops just after stop() timed out, start() can still succeed, but the restart answers
    // false.
    const bool started = start();
    return stopped && started;
}

bool ServiceController::remove() {
    VX_LOG(Logger::Info) << name_ << ": deleting the service";
    if (os::service::deleteService(handle()))
        return true;
    const std::uint32_t error = os::lastError();
    // The service is already in the condition that was asked for, so a repeated removal counts as
    // success.
    if (error == ErrorServiceMarkedForDelete) {
        VX_LOG(Logger::Info) << name_ << ": already marked for deletion";
        return true;
    }
    VX_LOG(Logger::Warn) << name_ << ": not deleted: err=" << describeSystemError(error);
    return false;
}

bool ServiceController::acceptsControls(std::uint32_t mask) const {
    os::service::ServiceStatus status;
    // A failed query throws, since false would claim that the service refuses the controls.
    if (!readStatus(status))
        throw SystemErrorCodeException(os::lastError());
    // All bits of the mask must be accepted: mask 5 against accepted controls 1 leaves 1, which is
    // not 5, so false. A mask of 0 gives true.
    return (status.controlsAccepted & mask) == mask;
}

bool ServiceController::readStartType(std::uint32_t& startType) const {
    std::vector<std::uint8_t> buffer;
    std::uint32_t error = 0;
    // The first pass has no buffer and normally fails with the size needed; the second reads into
    // a buffer of that size. Further passes cover a configuration that grew in between, up to
    // ConfigReadAttempts.
    for (int attempt = 0; attempt < ConfigReadAttempts; ++attempt) {
        std::uint32_t needed = 0;
        if (os::service::queryConfig(handle(), buffer.empty() ? nullptr : buffer.data(),
                                     static_cast<std::uint32_t>(buffer.size()), needed)) {
            if (buffer.size() < os::service::serviceConfigRecordSize())
                break;
            os::service::ServiceConfigHead head;
            static_assert(sizeof(head) == 12);
            // Just the fixed 12-byte head is copied out of the byte buffer, so the start type is
            // read from a properly aligned object; the assertion stops the build if the head's
            // layout changes size.
            std::copy(buffer.begin(), buffer.begin() + sizeof(head),
                      reinterpret_cast<std::uint8_t*>(&head));
            startType = head.startType;
            return true;
        }
        error = os::lastError();
        // After any other error the buffer keeps its size and the same query is simply tried
        // again.
        if (error == os::ErrorInsufficientBuffer && needed != 0)
            buffer.resize(needed);
    }
    VX_LOG(Logger::Warn) << name_ << ": configuration not read: err=" << describeSystemError(error);
    return false;
}

int ServiceController::startType() const {
    std::uint32_t type = 0;
    // Unreadable and out-of-range types are reported as Disabled, so a caller that must tell a
    // failed read from a disabled service uses readStartType. Type 3 is returned as it is; 7
    // becomes 4.
    if (!readStartType(type) || type > os::service::DemandStart)
        return static_cast<int>(os::service::Disabled);
    return static_cast<int>(type);
}

os::service::ServiceHandle openService(const std::string& name, std::uint32_t desiredAccess) {
    const os::service::OwnedServiceHandle manager(
        os::service::openManager({}, os::service::ScManagerConnect));
    if (!manager)
        throw SystemMessageException(OpenServiceFailed, os::lastError());
    const os::service::ServiceHandle service =
        os::service::openService(manager.get(), name, desiredAccess);
    // The last error is read while the exception is built, before unwinding closes the manager's
    // handle and could change it.
    if (service == nullptr)
        throw SystemMessageException(OpenServiceFailed, os::lastError());
    // The service handle stays valid after the manager's is closed on return, and it passes to the
    // caller as a raw handle.
    return service;
}

std::unique_ptr<ServiceController> openServiceController(const std::string& name,
                                                         std::uint32_t desiredAccess) {
    // The access must cover whatever the controller will be used for, and querying the status in
    // any case, because the constructor already polls it.
    return std::make_unique<ServiceController>(openService(name, desiredAccess), name);
}

} // namespace vx::sys::win32::service
