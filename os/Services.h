#pragma once
// The service control manager, in Win32 terms: opening the manager and services, their status
// and configuration, starting, controlling, creating and deleting them. Failures set lastError()
// with the platform's numbers (1060 no such service, 1061 cannot accept the control, 1062 not
// active, 1072 marked for deletion, 1051 dependent services running, ...).
//
// The Linux backend is a model: a service's configuration lives in the registry model under
// HKLM\SYSTEM\CurrentControlSet\Services\<name> (Type, Start, ErrorControl, ImagePath), its
// run-time state in the backend, driven by tests (os/Testing.h).

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::service {

struct ServiceHandleObject;
// A manager or a service handle (SC_HANDLE).
using ServiceHandle = ServiceHandleObject*;

constexpr std::uint32_t ScManagerConnect = 0x0001;
constexpr std::uint32_t ScManagerCreateService = 0x0002;
constexpr std::uint32_t ServiceAllAccess = 0xF01FF;

// dwCurrentState.
constexpr std::uint32_t Stopped = 1;
constexpr std::uint32_t StartPending = 2;
constexpr std::uint32_t StopPending = 3;
constexpr std::uint32_t Running = 4;
constexpr std::uint32_t ContinuePending = 5;
constexpr std::uint32_t PausePending = 6;
constexpr std::uint32_t Paused = 7;

// Controls and the bits of dwControlsAccepted.
constexpr std::uint32_t ControlStop = 1;
constexpr std::uint32_t ControlPause = 2;
constexpr std::uint32_t ControlContinue = 3;
constexpr std::uint32_t AcceptStop = 1;
constexpr std::uint32_t AcceptPauseContinue = 2;

// Start types and service types.
constexpr std::uint32_t BootStart = 0;
constexpr std::uint32_t SystemStart = 1;
constexpr std::uint32_t AutoStart = 2;
constexpr std::uint32_t DemandStart = 3;
constexpr std::uint32_t Disabled = 4;
constexpr std::uint32_t KernelDriver = 1;
constexpr std::uint32_t OwnProcess = 0x10;
constexpr std::uint32_t ErrorNormal = 1;

// SERVICE_STATUS_PROCESS (36 bytes).
struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    std::uint32_t processId = 0;
    std::uint32_t serviceFlags = 0;
};

// The fields of QUERY_SERVICE_CONFIG that lead the platform's record.
struct ServiceConfigHead {
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
};

// OpenSCManagerA of the local machine; database empty for the default one. Null on failure.
ServiceHandle openManager(const std::string& database, std::uint32_t access);
// OpenServiceA. Null on failure (1060 when there is no such service).
ServiceHandle openService(ServiceHandle manager, const std::string& name, std::uint32_t access);
// CreateServiceW with no load-order group, tag, dependencies, account or password.
ServiceHandle createService(ServiceHandle manager, const std::wstring& name,
                            const std::wstring& displayName, std::uint32_t access,
                            std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, const std::wstring& imagePath);
// CloseServiceHandle.
bool closeServiceHandle(ServiceHandle handle);

// QueryServiceStatusEx with SC_STATUS_PROCESS_INFO.
bool queryStatus(ServiceHandle service, ServiceStatus& status);
// QueryServiceConfigA: with a buffer too small (or none) it fails with 122 and sets bytesNeeded;
// on success the buffer begins with the platform's record, whose first fields are a
// ServiceConfigHead, and the record is serviceConfigRecordSize() bytes before its strings.
bool queryConfig(ServiceHandle service, void* buffer, std::uint32_t size,
                 std::uint32_t& bytesNeeded);
std::uint32_t serviceConfigRecordSize();
// StartServiceA with no arguments.
bool startService(ServiceHandle service);
// ControlService: status receives the state the service reports, also when the control fails.
bool controlService(ServiceHandle service, std::uint32_t control, ServiceStatus& status);
// DeleteService: the service goes when its last handle is closed.
bool deleteService(ServiceHandle service);

struct ServiceHandleTraits {
    using Value = ServiceHandle;
    static Value none() { return nullptr; }
    static bool isOpen(Value handle) { return handle != nullptr; }
    static void close(Value handle) { closeServiceHandle(handle); }
};
using OwnedServiceHandle = ScopedOwner<ServiceHandleTraits>;

} // namespace vx::os::service
