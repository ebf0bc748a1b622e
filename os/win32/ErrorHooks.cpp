/*
 * Connects the program's own handlers to the process-wide hooks for unhandled exceptions and
 * invalid runtime arguments, and adjusts how abort and runtime messages behave. The handlers sit
 * in atomics, which fixed callbacks read when a fault happens, so a handler can be replaced at any
 * time from any thread.
 */
#include "os/ErrorHooks.h"

#include "os/Error.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <stdlib.h>

namespace vx::os::errorhooks {

namespace {

std::atomic<FaultHandler> faultHandler{nullptr};
std::atomic<InvalidParameterHandler> invalidParameterHandler{nullptr};

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* pointers) {
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // replaces it meanwhile.
    if (const FaultHandler handler = faultHandler.load())
        handler(reinterpret_cast<const crash::ExceptionPointers*>(pointers));
    // Lets Windows go on with its usual handling of the crash after the handler returns.
    return EXCEPTION_CONTINUE_SEARCH;
}

void onInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) {
    if (const InvalidParameterHandler handler = invalidParameterHandler.load())
        handler();
}

} // namespace

void setFaultHandler(FaultHandler handler) {
    // Stored before the filter is installed, so the filter's first run already finds it. A null
    // handler leaves the filter in place but idle.
    faultHandler.store(handler);
    ::SetUnhandledExceptionFilter(onUnhandledException);
}

bool prepareFaultReport(const std::string&, bool) {
    setLastError(ErrorNotSupported);
    return false;
}

bool setInvalidParameterHandler(InvalidParameterHandler handler) {
    invalidParameterHandler.store(handler);
    _set_invalid_parameter_handler(onInvalidParameter);
    return true;
}

void setAbortBehaviour(bool writeMessage, bool callFaultReporting) {
    // Not every runtime library has the setter; without it abort keeps the runtime's behaviour.
    using SetAbortBehaviorFunction = unsigned int(__cdecl*)(unsigned int, unsigned int);
    const HMODULE runtime = ::GetModuleHandleA("msvcrt.dll");
    if (runtime == nullptr)
        return;
    const auto setter = reinterpret_cast<SetAbortBehaviorFunction>(
        reinterpret_cast<void*>(::GetProcAddress(runtime, "_set_abort_behavior")));
    if (setter == nullptr)
        return;
    // The second argument of the setter is a mask naming both bits, so a false setting clears its
    // bit. With writeMessage true and callFaultReporting false, flags is 1 and the mask 3: the
    // message is turned on and reporting off.
    const unsigned int flags =
        (writeMessage ? _WRITE_ABORT_MSG : 0u) | (callFaultReporting ? _CALL_REPORTFAULT : 0u);
    setter(flags, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
}

void sendRuntimeMessagesToStandardError() {
    _set_error_mode(_OUT_TO_STDERR);
}

bool debuggerAttached() {
    return ::IsDebuggerPresent() != FALSE;
}

void breakIntoDebugger() {
    ::DebugBreak();
}

} // namespace vx::os::errorhooks
