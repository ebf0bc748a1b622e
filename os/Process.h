#pragma once
// Starting a child program, waiting for it and reading its exit code. A process is known by a
// handle (os/Handle.h); closing it leaves the process running.

#include "os/Handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::process {

using Process = Handle;

constexpr std::uint32_t Infinite = 0xFFFFFFFF;
// The exit code of a process that is still running (STILL_ACTIVE).
constexpr std::uint32_t StillActive = 259;

// Starts the program (a native path) with the arguments, each handed over as one argument
// exactly as given, without a shell. Null with lastError() set when it cannot be started.
Process startProcess(const std::string& program, const std::vector<std::string>& arguments);

// Waits until the process ends or the time (milliseconds, Infinite) runs out: 0 when it ended,
// 258 on time-out, another Win32 error on failure.
std::uint32_t waitForProcess(Process process, std::uint32_t milliseconds);

// The exit code, or StillActive while the process runs; false for an invalid handle.
bool processExitCode(Process process, std::uint32_t& code);

} // namespace vx::os::process
