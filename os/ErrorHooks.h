#pragma once
// The process's last lines of defence: hooks that the platform and its runtime call when a
// thread faults or the runtime meets a fatal condition.

#include "os/CrashReport.h"

namespace vx::os::errorhooks {

// Runs on the faulting thread for a processor fault that nothing handled (Windows: the
// unhandled-exception filter; Linux: the handlers of SIGSEGV, SIGBUS, SIGFPE and SIGILL). When
// it returns, the process ends as the platform ends it for that fault.
using FaultHandler = void (*)(const crash::ExceptionPointers* pointers);
void setFaultHandler(FaultHandler handler);

// Runs when the runtime finds an invalid parameter in a library call; the process must not go
// on after it. False when the runtime has no such hook (Linux).
using InvalidParameterHandler = void (*)();
bool setInvalidParameterHandler(InvalidParameterHandler handler);

// How abort ends the process: whether it prints the runtime's abort message and whether it
// calls the platform's fault reporting (_set_abort_behavior). Linux has neither: nothing changes.
void setAbortBehaviour(bool writeMessage, bool callFaultReporting);

// The runtime writes its own error messages to standard error instead of showing boxes.
void sendRuntimeMessagesToStandardError();

bool debuggerAttached();
void breakIntoDebugger();

} // namespace vx::os::errorhooks
