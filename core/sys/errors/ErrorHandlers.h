#pragma once
// The process's error handlers: the core runs inside a host process it does not own, so a fatal
// failure is logged and leaves a crash dump before the process ends. All handlers write through
// one process-wide logger named "ErrorHandler".
//
// Processor faults are not turned into exceptions (the toolchains have no structured-exception
// translation): the fault handler logs the fault's text (StructuredException), writes a dump and
// lets the process end as the platform ends it.

#include "core/sys/logger/Logged.h"
#include "os/CrashReport.h"

namespace vx::sys {

// Whether a dump is wanted for a failure.
using DumpDecision = bool (*)();

// Once, after the log system is up: the runtime handlers (with the "ErrorHandler" logger and
// isFirstFailure as the dump decision), the terminate handler, the abort-signal handler and the
// processor-fault handler. A pure virtual call ends in the terminate handler.
void installErrorHandlers();

// Stores the logger and the dump decision process-wide; abort shall print no message and call
// no fault reporting; installs the invalid-parameter handler; runtime messages go to standard
// error.
void installRuntimeErrorHandlers(const Logger::Logged* logger, DumpDecision decision);

// True for the first caller in the life of the process only.
bool isFirstFailure();

// For a failure that ends a thread but not the process (an exception leaving a thread body):
// writes a dump of the calling thread at this point when a dump decision is installed and it
// wants one, the same decision that the process-ending handlers ask.
void dumpOnFirstFailure(const Logger::Logged& logger);

// The "ErrorHandler" logger, made on first use.
const Logger::Logged& errorHandlerLogger();

} // namespace vx::sys
