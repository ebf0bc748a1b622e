#include "setup/support/win32/Processes.h"

#include "os/Error.h"
#include "os/Security.h"
#include "os/Wait.h"

namespace vx::sys::win32 {

namespace {

// A primary copy of the process's own token, or null.
os::security::Token ownPrimaryToken() {
    os::security::Token own = nullptr;
    if (!os::security::openProcessToken(own))
        return nullptr;
    os::security::Token primary = nullptr;
    if (!os::security::duplicatePrimaryToken(own, primary))
        primary = nullptr;
    os::closeHandle(own);
    return primary;
}

bool waitAndCollect(os::process::Process process, std::uint32_t& exitCode) {
    const std::uint32_t waited = os::process::waitForProcess(process, os::Infinite);
    std::uint32_t code = 0;
    const bool collected =
        waited == os::ErrorSuccess && os::process::processExitCode(process, code);
    os::closeHandle(process);
    if (collected)
        exitCode = code;
    return collected;
}

} // namespace

os::process::Process createProcess(const std::wstring& commandLine, bool hidden,
                                   std::uint32_t& error) {
    os::process::Process process = nullptr;
    if (const os::security::Token token = ownPrimaryToken()) {
        process = os::process::startCommandLine(commandLine, hidden, token);
        if (process == nullptr)
            error = os::lastError();
        os::closeHandle(token);
    }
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
    const os::process::Process process = createProcess(commandLine, false, error);
    if (process == nullptr)
        return error != 0 ? error : static_cast<std::uint32_t>(os::ErrorGenFailure);
    os::closeHandle(process);
    return 0;
}

bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) {
    std::uint32_t error = 0;
    const os::process::Process process = createProcess(commandLine, true, error);
    if (process == nullptr) {
        exitCode = error;
        return false;
    }
    return waitAndCollect(process, exitCode);
}

} // namespace vx::sys::win32
