#pragma once
// One Windows service, opened by name: started, resumed, stopped, restarted and deleted, with a
// bounded poll for the state it should reach; its state, start type and accepted controls.
// Every operation is synchronous on the caller's thread and queries the service anew; a
// controller is used by one thread at a time.

#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"
#include "os/Services.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys::win32::service {

// One bit per state, so that a wait can accept several. Unknown is a status that could not be
// read: it matches no mask.
enum ServiceState : std::uint32_t {
    Unknown = 0,
    Paused = 1,
    Stopped = 2,
    Running = 4,
    Pending = 8,
};

// Every state that is not pending.
constexpr std::uint32_t NotPendingMask = ~static_cast<std::uint32_t>(Pending);
constexpr std::int32_t PollIntervalMs = 200;
constexpr std::int32_t StateTimeoutMs = 5000;

// Owns one service handle; closes it when it goes.
class ServiceHandle : public Logger::Logged {
public:
    ServiceHandle(os::service::ServiceHandle handle, const std::string& serviceName);
    ~ServiceHandle() override;
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    os::service::ServiceHandle handle() const { return handle_.get(); }

private:
    os::service::OwnedServiceHandle handle_;
};

class ServiceController : public ServiceHandle {
public:
    // Takes the handle and waits (up to 5 s) for the service to leave a pending state.
    ServiceController(os::service::ServiceHandle handle, const std::string& serviceName,
                      const Clock& clock);
    ServiceController(os::service::ServiceHandle handle, const std::string& serviceName);

    ServiceState state() const;
    // True as soon as the state has a bit of the mask, false once the time-out has passed; the
    // first query is made at once, then one every poll interval.
    bool waitForState(std::uint32_t mask, std::int32_t pollMs, std::int32_t timeoutMs) const;

    // Running already, started or resumed, and Running reached within the time-out.
    bool start();
    // Stopped already, or stopped and Stopped reached within the time-out.
    bool stop();
    // Stops, then starts; true when the service runs at the end.
    bool restart();
    // Deletes the service (it goes when its last handle is closed); true also when it was
    // marked for deletion already.
    bool remove();
    // Every bit of the mask is among the controls the service accepts. A status that cannot be
    // read raises SystemErrorCodeException with the error.
    bool acceptsControls(std::uint32_t mask) const;
    // 0 boot, 1 system, 2 automatic, 3 on demand; 4 for disabled, any other value and a
    // configuration that cannot be read.
    int startType() const;

private:
    bool readStatus(os::service::ServiceStatus& status) const;
    bool readStartType(std::uint32_t& startType) const;
    // After a start or resume request: its failure (with the system's error of the request),
    // else whether Running came within the time-out, logged after the attempt's text.
    bool runningAfter(const char* attempt, bool requested);

    std::string name_;
    const Clock& clock_;
};

// OpenSCManagerA (connect) and OpenServiceA; SystemMessageException 31 with the error of the
// failing call.
os::service::ServiceHandle openService(const std::string& name, std::uint32_t desiredAccess);
std::unique_ptr<ServiceController> openServiceController(const std::string& name,
                                                         std::uint32_t desiredAccess);

} // namespace vx::sys::win32::service
