#pragma once
// How the installer operations start the programs they hand work to (REG, msiexec): the system's
// own runner in Setup, a recording one in tests, which cannot run Windows' programs.

#include <cstdint>
#include <string>

namespace vx::tk::installer {

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Without a window, waited for without limit; false (the start's error as exit code) when the
    // program cannot be started.
    virtual bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) = 0;
    // A RunAppResult (setup/support/win32/RunApp.h) of the command line.
    virtual std::int32_t runApp(const std::wstring& commandLine, std::uint32_t& exitCode,
                                bool wait) = 0;
};

// The runner that starts real processes; lives as long as the process.
CommandRunner& systemCommandRunner();

} // namespace vx::tk::installer
