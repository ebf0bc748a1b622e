#pragma once
// The process's last lines of defence: hooks that the platform and its runtime call when a
// thread faults or the runtime meets a fatal condition.

#include "os/CrashReport.h"

#include <string>

namespace vx::os::errorhooks {

// Runs on the faulting thread for a processor fault that nothing handled (Windows: the
// unhandled-exception filter; Linux: the handlers of SIGSEGV, SIGBUS, SIGFPE and SIGILL). When
// it returns, the process ends as the platform ends it for that fault.
using FaultHandler = void (*)(const crash::ExceptionPointers* pointers);
void setFaultHandler(FaultHandler handler);

// Where the platform's own fault handling writes the report of a fault before it calls the
// handler above (crash::faultReportWritten then tells the handler). Linux: a signal handler may
// take no lock, allocate nothing and find no folder by its path, so the folder of `basePath`
// is opened now and only the file is created at the fault: basePath + ".dmp", or with `unique`
// basePath + the local time of the fault (yyyymmdd-hhmmss_mmm) + ".dmp", then + "-1" to "-10"
// before ".dmp" while such a file exists. False, and nothing prepared: with lastError() 50 where
// the backend has no such report (Windows: the handler writes the dump), with another error when
// the folder cannot be opened.
bool prepareFaultReport(const std::string& basePath, bool unique);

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
