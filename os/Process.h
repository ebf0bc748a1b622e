#pragma once
// Starting a child program, waiting for it and reading its exit code. A process is known by a
// handle (os/Handle.h); closing it leaves the process running.

#include "os/Handle.h"
#include "os/Security.h"
#include "os/Wait.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::process {

using Process = Handle;

// The exit code of a process that is still running (STILL_ACTIVE).
constexpr std::uint32_t StillActive = 259;

// Starts the program (a native path) with the arguments, each handed over as one argument
// exactly as given, without a shell. Null with lastError() set when it cannot be started.
Process startProcess(const std::string& program, const std::vector<std::string>& arguments);

// CreateProcessW of a whole command line, the program and its arguments in one text (split by
// the platform's rules: blanks between arguments, double quotes around blanks, backslashes
// before a quote escaping it), without handle inheritance, in the caller's environment and
// current folder. With a token, CreateProcessAsUserW under it. Hidden: no window, shown hidden,
// with the caller's standard handles. Null with lastError() set when it cannot be started.
Process startCommandLine(const std::wstring& commandLine, bool hidden,
                         security::Token token = nullptr);

// startCommandLine (shown, no token) with the child's current folder set to the folder (a
// Windows path; on Linux the model's folder of that path).
Process startCommandLineIn(const std::wstring& commandLine, const std::wstring& folder);

// The calling program's command line after its program name, as Windows hands it to a GUI
// program's entry (WinMain's text): the narrow text with its quotes, the blanks after the name
// left out. On Linux the program's arguments quoted by the platform's rules, so that the text
// splits back into them.
std::string ownArguments();

// CreateProcessA of the program file itself (not searched for), without arguments or handle
// inheritance, in a new process group, shown hidden. Null with lastError() set when it cannot be
// started.
Process startHiddenProgram(const std::string& program);

// TerminateProcess: ends the process at once with the exit code. False with lastError().
bool terminateProcess(Process process, std::uint32_t exitCode);

// ExitProcess: ends the calling process with a 32-bit exit code, which its parent reads whole.
[[noreturn]] void exitProcess(std::uint32_t code);

// Waits until the process ends or the time (milliseconds, os::Infinite) runs out: 0 when it ended,
// 258 on time-out, another Win32 error on failure.
std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds);

// The exit code, or StillActive while the process runs; false for an invalid handle.
bool processExitCode(Process process, std::uint32_t& code);

} // namespace vx::os::process
