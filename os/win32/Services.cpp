/*
 * Passes service requests to the Windows service control manager and translates its records into
 * the program's own. A caller opens the manager, opens or creates a service through it, works with
 * that handle, and closes both with closeServiceHandle. Failures show as a null handle or false,
 * with the reason left in the thread's GetLastError, so it must be read before other system calls.
 */
#include "os/Services.h"

#include <windows.h>

namespace vx::os::service {

namespace {

SC_HANDLE native(ServiceHandle handle) {
    return reinterpret_cast<SC_HANDLE>(handle);
}

ServiceHandle handleOf(SC_HANDLE handle) {
    return reinterpret_cast<ServiceHandle>(handle);
}

// Leaves processId and serviceFlags untouched, because the basic record has no such fields;
// queryStatus fills them from the extended one.
void copyStatus(const SERVICE_STATUS& from, ServiceStatus& to) {
    to.serviceType = from.dwServiceType;
    to.currentState = from.dwCurrentState;
    to.controlsAccepted = from.dwControlsAccepted;
    to.win32ExitCode = from.dwWin32ExitCode;
    to.serviceSpecificExitCode = from.dwServiceSpecificExitCode;
    to.checkPoint = from.dwCheckPoint;
    to.waitHint = from.dwWaitHint;
}

} // namespace

// An empty name becomes null, which selects the active services database on the local machine.
ServiceHandle openManager(const std::string& database, std::uint32_t access) {
    return handleOf(
        ::OpenSCManagerA(nullptr, database.empty() ? nullptr : database.c_str(), access));
}

ServiceHandle openService(ServiceHandle manager, const std::string& name, std::uint32_t access) {
    return handleOf(::OpenServiceA(native(manager), name.c_str(), access));
}

ServiceHandle createService(ServiceHandle manager, const std::wstring& name,
                            const std::wstring& displayName, std::uint32_t access,
                            std::uint32_t serviceType, std::uint32_t startType,
                            std::uint32_t errorControl, const std::wstring& imagePath) {
    // The nulls mean no load-order group, no tag, no dependencies and the LocalSystem account.
    return handleOf(::CreateServiceW(native(manager), name.c_str(), displayName.c_str(), access,
                                     serviceType, startType, errorControl, imagePath.c_str(),
                                     nullptr, nullptr, nullptr, nullptr, nullptr));
}

bool closeServiceHandle(ServiceHandle handle) {
    return ::CloseServiceHandle(native(handle)) != FALSE;
}

bool queryStatus(ServiceHandle service, ServiceStatus& status) {
    SERVICE_STATUS_PROCESS record{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(native(service), SC_STATUS_PROCESS_INFO,
                                reinterpret_cast<BYTE*>(&record), sizeof(record), &needed))
        return false;
    status.serviceType = record.dwServiceType;
    status.currentState = record.dwCurrentState;
    status.controlsAccepted = record.dwControlsAccepted;
    status.win32ExitCode = record.dwWin32ExitCode;
    status.serviceSpecificExitCode = record.dwServiceSpecificExitCode;
    status.checkPoint = record.dwCheckPoint;
    status.waitHint = record.dwWaitHint;
    status.processId = record.dwProcessId;
    status.serviceFlags = record.dwServiceFlags;
    return true;
}

bool queryConfig(ServiceHandle service, void* buffer, std::uint32_t size,
                 std::uint32_t& bytesNeeded) {
    DWORD needed = 0;
    const BOOL done = ::QueryServiceConfigA(
        native(service), static_cast<QUERY_SERVICE_CONFIGA*>(buffer), size, &needed);
    // Set on failure too, so a caller can ask with size 0, allocate bytesNeeded and ask again. The
    // strings the record points to lie in the same buffer, so it needs more than
    // serviceConfigRecordSize.
    bytesNeeded = needed;
    return done != FALSE;
}

std::uint32_t serviceConfigRecordSize() {
    return sizeof(QUERY_SERVICE_CONFIGA);
}

bool startService(ServiceHandle service) {
    // Success means that the start was accepted, not that the service is running; queryStatus
    // shows its progress.
    return ::StartServiceA(native(service), 0, nullptr) != FALSE;
}

bool controlService(ServiceHandle service, std::uint32_t control, ServiceStatus& status) {
    SERVICE_STATUS record{};
    const BOOL done = ::ControlService(native(service), control, &record);
    const DWORD error = ::GetLastError();
    // Copied even on failure, since the system fills the record for some refusals; otherwise the
    // zeros show.
    copyStatus(record, status);
    ::SetLastError(done ? 0 : error);
    return done != FALSE;
}

bool deleteService(ServiceHandle service) {
    // Only marks the service for deletion: it goes once it has stopped and its open handles are
    // closed.
    return ::DeleteService(native(service)) != FALSE;
}

} // namespace vx::os::service
