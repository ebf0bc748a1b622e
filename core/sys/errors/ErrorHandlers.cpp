#include "core/sys/errors/ErrorHandlers.h"

#include "core/sys/errors/CrashDump.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/errors/StructuredException.h"
#include "os/ErrorHooks.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace vx::sys {

namespace {

std::atomic<bool> firstFailureSeen{false};
std::atomic<const Logger::Logged*> handlerLogger{nullptr};
std::atomic<DumpDecision> dumpDecision{nullptr};

class ErrorHandlerLogger : public Logger::Logged {
public:
    ErrorHandlerLogger() : Logger::Logged("ErrorHandler") {}
};

// Logs and dumps for the gated handlers; nothing may escape a handler.
void reportFatal(const char* what) noexcept {
    try {
        const Logger::Logged* logger = handlerLogger.load();
        if (logger == nullptr)
            return;
        VX_LOG_AT(*logger, Logger::Fatal) << what;
        writeCrashDumpNow(*logger);
    } catch (...) {
    }
}

[[noreturn]] void onTerminate() noexcept {
    if (!firstFailureSeen.exchange(true)) {
        std::string what = "terminate called";
        if (std::current_exception()) {
            try {
                what += " while handling: " + describeCurrentException();
            } catch (...) {
            }
        }
        reportFatal(what.c_str());
    }
    std::abort();
}

extern "C" void onAbortSignal(int) {
    if (!firstFailureSeen.exchange(true))
        reportFatal("abort called");
}

void onInvalidParameter() {
    const DumpDecision decision = dumpDecision.load();
    if (decision != nullptr && decision())
        reportFatal("invalid parameter passed to a runtime function");
    if (os::errorhooks::debuggerAttached())
        os::errorhooks::breakIntoDebugger();
    std::abort();
}

void onFault(const os::crash::ExceptionPointers* pointers) {
    try {
        const StructuredException fault(os::crash::exceptionCode(pointers));
        const Logger::Logged* logger = handlerLogger.load();
        if (logger == nullptr)
            return;
        VX_LOG_AT(*logger, Logger::Error) << fault.text();
        writeCrashDump(*logger, pointers);
    } catch (...) {
    }
}

} // namespace

const Logger::Logged& errorHandlerLogger() {
    static const ErrorHandlerLogger logger;
    return logger;
}

void installRuntimeErrorHandlers(const Logger::Logged* logger, DumpDecision decision) {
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
}

bool isFirstFailure() {
    return !firstFailureSeen.exchange(true);
}

void dumpOnFirstFailure(const Logger::Logged& logger,
                        const os::crash::ExceptionPointers* pointers) {
    const DumpDecision decision = dumpDecision.load();
    if (decision != nullptr && decision())
        writeCrashDump(logger, pointers);
}

} // namespace vx::sys
