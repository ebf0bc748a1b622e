/*
 * Starts command lines as new processes and, in two of the three ways offered, waits for the exit
 * code. createProcess does the starting for them all and returns a handle its caller must close:
 * startProcess closes it on return while the process runs on, and the others pass it to
 * waitAndCollect.
 */
#include "setup/support/win32/Processes.h"

#include "os/Error.h"
#include "os/Handle.h"
#include "os/Security.h"
#include "os/Wait.h"

namespace vx::sys::win32 {

namespace {

// A primary copy of the process's own token, or null.
os::security::Token ownPrimaryToken() {
    os::security::OwnedToken own;
    if (!os::security::openProcessToken(own.receive()))
        return nullptr;
    os::security::Token primary = nullptr;
    if (!os::security::duplicatePrimaryToken(own.get(), primary))
        primary = nullptr;
    return primary;
}

// Takes ownership of the handle and waits without a time limit. exitCode is written only when both
// the wait and the query succeed.
bool waitAndCollect(os::process::Process process, std::uint32_t& exitCode) {
    const os::OwnedHandle owned(process);
    const std::uint32_t waited = os::process::waitForProcess(process, os::Infinite);
    std::uint32_t code = 0;
    const bool collected =
        waited == os::ErrorSuccess && os::process::processExitCode(process, code);
    if (collected)
        exitCode = code;
    return collected;
}

} // namespace

os::process::Process createProcess(const std::wstring& commandLine, bool hidden,
                                   std::uint32_t& error) {
    os::process::Process process = nullptr;
    if (const os::security::OwnedToken token(ownPrimaryToken()); token) {
        process = os::process::startCommandLine(commandLine, hidden, token.get());
        if (process == nullptr)
            error = os::lastError();
    }
    // Second try, without a token, for when none could be had or the start with it failed. If this
    // one succeeds, error may still hold the first failure, so it counts only when the result is
    // null.
    if (process == nullptr) {
        process = os::process::startCommandLine(commandLine, hidden);
        if (process == nullptr)
            error = os::lastError();
    }
    return process;
}

bool runAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) {
    std::uint32_t error = 0;
    const os::process::Process process = createProcess(commandLine, false, error);
    return process != nullptr && waitAndCollect(process, exitCode);
}

std::uint32_t startProcess(const std::wstring& commandLine) {
    std::uint32_t error = 0;
    const os::OwnedHandle process(createProcess(commandLine, false, error));
    // 0 means started, so a failure that left no error code is reported as ErrorGenFailure.
    if (process.get() == nullptr)
        return error != 0 ? error : static_cast<std::uint32_t>(os::ErrorGenFailure);
    return 0;
}

bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) {
    std::uint32_t error = 0;
    const os::process::Process process = createProcess(commandLine, true, error);
    if (process == nullptr) {
        // After a failed start exitCode holds the system error, whereas runAndWait leaves it
        // untouched.
        exitCode = error;
        return false;
    }
    return waitAndCollect(process, exitCode);
}

} // namespace vx::sys::win32
