/*
 * Hooks the ways a process can die and leaves a log line and a dump for them. Terminate, abort and
 * invalid-parameter failures go through reportFatal, which logs first and dumps second, while
 * processor faults take their own path in onFault. The handlers share the logger, the dump
 * decision and a first-failure flag held in atomics, because a failure can strike on any thread.
 */
#include "core/sys/errors/ErrorHandlers.h"

#include "core/sys/errors/CrashDump.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/errors/StructuredException.h"
#include "core/sys/text/StringUtils.h"
#include "os/DebugOutput.h"
#include "os/Error.h"
#include "os/ErrorHooks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>

namespace vx::sys {

namespace {

// Set by the first failure and never cleared. It stops one failure from being reported twice:
// onTerminate reports and calls abort, whose signal then finds the flag set in onAbortSignal.
std::atomic<bool> firstFailureSeen{false};
// Only the address is kept, so the logger must live as long as a handler can run.
std::atomic<const Logger::Logged*> handlerLogger{nullptr};
std::atomic<DumpDecision> dumpDecision{nullptr};

class ErrorHandlerLogger : public Logger::Logged {
public:
    ErrorHandlerLogger() : Logger::Logged("ErrorHandler") {}
};

// The channel of last resort, for a failure inside a handler that the log cannot take.
void writeLastResort(const char* what) noexcept {
    // Building the string can throw, and an exception leaving this noexcept function would call
    // terminate from inside a handler.
    try {
        os::writeDebugOutput(std::string("error handler: ") + what + "\n");
    } catch (...) {
        // Nothing is left to write with.
    }
}

// Logs and dumps for the gated handlers; nothing may escape a handler.
void reportFatal(const char* what) noexcept {
    try {
        const Logger::Logged* logger = handlerLogger.load();
        // Without an installed logger there is nothing to log or dump through, so the text goes to
        // the debugger alone.
        if (logger == nullptr) {
            writeLastResort(what);
            return;
        }
        VX_LOG_AT(*logger, Logger::Fatal) << what;
        writeCrashDumpNow(*logger);
    } catch (...) {
        writeLastResort(what);
        writeLastResort("the line or the dump above failed");
    }
}

[[noreturn]] void onTerminate() noexcept {
    if (!firstFailureSeen.exchange(true)) {
        std::string what = "terminate called";
        // Terminate also comes without an exception, for example when a joinable std::thread is
        // destroyed; describeCurrentException may only be called when there is one.
        if (std::current_exception()) {
            try {
                what += " while handling: " + describeCurrentException();
            } catch (...) {
                what += " while handling an exception that cannot be described";
            }
        }
        reportFatal(what.c_str());
    }
    std::abort();
}

// Returning from here does not save the process: abort ends it even when the signal handler
// returns.
extern "C" void onAbortSignal(int) {
    if (!firstFailureSeen.exchange(true))
        reportFatal("abort called");
}

void onInvalidParameter() {
    // Asking can have an effect: isFirstFailure, the decision set by installErrorHandlers, uses up
    // the first-failure flag. The abort below then raises a signal that reports nothing more.
    const DumpDecision decision = dumpDecision.load();
    if (decision != nullptr && decision())
        reportFatal("invalid parameter passed to a runtime function");
    if (os::errorhooks::debuggerAttached())
        os::errorhooks::breakIntoDebugger();
    std::abort();
}

// Does not consult the first-failure flag, so a fault is logged even after another failure was
// reported.
void onFault(const os::crash::ExceptionPointers* pointers) {
    try {
        const StructuredException fault(os::crash::exceptionCode(pointers));
        const Logger::Logged* logger = handlerLogger.load();
        if (logger == nullptr)
            return;
        VX_LOG_AT(*logger, Logger::Error) << fault.text();
        std::string written;
        // When the platform has already written its report, only the path is logged; writing here
        // as well would give two dumps for one fault.
        if (os::crash::faultReportWritten(pointers, written))
            VX_LOG_AT(*logger, Logger::Error) << "crash dump written to " << written;
        else
            writeCrashDump(*logger, pointers);
    } catch (...) {
        writeLastResort("a processor fault could not be logged or dumped");
    }
}

} // namespace

const Logger::Logged& errorHandlerLogger() {
    static const ErrorHandlerLogger logger;
    return logger;
}

void installRuntimeErrorHandlers(const Logger::Logged* logger, DumpDecision decision) {
    // The logger and decision are stored before the hook is set, so a handler that runs at once
    // finds both.
    handlerLogger.store(logger);
    dumpDecision.store(decision);
    os::errorhooks::setAbortBehaviour(false, false);
    os::errorhooks::setInvalidParameterHandler(onInvalidParameter);
    os::errorhooks::sendRuntimeMessagesToStandardError();
}

void installErrorHandlers() {
    installRuntimeErrorHandlers(&errorHandlerLogger(), isFirstFailure);
    std::set_terminate(onTerminate);
    std::signal(SIGABRT, onAbortSignal);
    os::errorhooks::setFaultHandler(onFault);
    // Where the platform writes its report before the fault handler runs: the folder and name
    // are settled now, while finding them may still read settings and allocate.
    try {
        const bool prepared = os::errorhooks::prepareFaultReport(
            debugDirectory(false) + executableName(), uniqueDumpFilesEnabled());
        // Read straight after the call, since later platform calls, such as those made while
        // logging, could replace the error.
        const std::uint32_t error = os::lastError();
        if (!prepared && error != os::ErrorNotSupported)
            VX_LOG_AT(errorHandlerLogger(), Logger::Warn)
                << "no crash report prepared for faults, the fault handler writes it: error "
                << error;
    } catch (const SystemError& failure) {
        VX_LOG_AT(errorHandlerLogger(), Logger::Warn)
            << "no crash report prepared for faults: " << toNarrow(failure.message());
    }
}

bool isFirstFailure() {
    // The exchange sets the flag and returns its old value in one step, so of two threads failing
    // together exactly one gets true. Calling this is itself a claim on the first failure, not a
    // mere query.
    return !firstFailureSeen.exchange(true);
}

void dumpOnFirstFailure(const Logger::Logged& logger) {
    const DumpDecision decision = dumpDecision.load();
    if (decision != nullptr && decision())
        writeCrashDumpNow(logger);
}

} // namespace vx::sys
