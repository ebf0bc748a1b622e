/*
 * Runs a command line through startProcess or runAndWait and reduces the outcome to one
 * RunAppResult code. The wait flag picks the path: without it just the start is judged, with it
 * the exit code decides.
 */
#include "setup/support/win32/RunApp.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "setup/support/win32/Processes.h"

namespace vx::sys::win32 {

namespace {

constexpr std::uint32_t ExitRestartStarted = 1641;
constexpr std::uint32_t ExitRestartRequired = 3010;

} // namespace

std::int32_t RunApp(const std::wstring& commandLine, std::uint32_t& exitCode, bool wait) {
    const Logger::Logged logger("RunApp");
    if (logger.isLogging(Logger::Debug)) {
        // Wide to the end: characters beyond ASCII are logged as their code, never lost.
        Logger::LogLine line(logger, Logger::Debug, __FILE__, __LINE__);
        line.stream() << "running " << wideText(commandLine);
    }
    if (!wait) {
        const std::uint32_t error = startProcess(commandLine);
        if (error != 0) {
            VX_LOG_AT(logger, Logger::Error) << "not started: err=" << error;
            return RunAppFailed;
        }
        return RunAppStarted;
    }
    if (!runAndWait(commandLine, exitCode)) {
        VX_LOG_AT(logger, Logger::Error) << "not started";
        return RunAppFailed;
    }
    VX_LOG_AT(logger, Logger::Debug) << "ended with exit code " << exitCode;
    if (exitCode == 0)
        return RunAppSucceeded;
    // Windows Installer reports a successful installation with these codes too, so they are picked
    // out before the rest counts as failure: 3010 gives RunAppRestartNeeded, 1603 gives
    // RunAppFailed.
    if (exitCode == ExitRestartStarted || exitCode == ExitRestartRequired)
        return RunAppRestartNeeded;
    return RunAppFailed;
}

std::int32_t RunApp(const std::wstring& commandLine, bool wait) {
    // Takes the exit code for callers that need just the summed-up result, and drops it.
    std::uint32_t exitCode = 0;
    return RunApp(commandLine, exitCode, wait);
}

} // namespace vx::sys::win32
