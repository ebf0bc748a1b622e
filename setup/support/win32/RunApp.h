#pragma once
// Runs a package installer's command line and sums its outcome up in one code.

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

enum RunAppResult : std::int32_t {
    // Started, waited for, exit code 0.
    RunAppSucceeded = 0,
    // Started, waited for, exit code 1641 or 3010: a restart was started or is needed.
    RunAppRestartNeeded = 1,
    // Not started, or ended with any other exit code.
    RunAppFailed = 2,
    // Started and not waited for.
    RunAppStarted = 3,
};

// With wait, the exit code of the ended process is stored; without, it is left alone. Throws
// nothing of its own.
std::int32_t RunApp(const std::wstring& commandLine, std::uint32_t& exitCode, bool wait);
std::int32_t RunApp(const std::wstring& commandLine, bool wait);

} // namespace vx::sys::win32
