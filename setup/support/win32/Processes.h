#pragma once
// Starting programs from whole command lines, as the installer runs its package installers.

#include "os/Process.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

// Starts the command line under a primary copy of the installer's own token, and without a
// token when that copy cannot be made or the start under it fails. Null when no process was
// started, with error set to the error of the last failed attempt.
os::process::Process createProcess(const std::wstring& commandLine, bool hidden,
                                   std::uint32_t& error);

// Starts the command line, waits without limit for it to end and stores its exit code; false
// when it could not be started.
bool runAndWait(const std::wstring& commandLine, std::uint32_t& exitCode);

// Starts the command line and lets it run: 0, or the error of the failed start.
std::uint32_t startProcess(const std::wstring& commandLine);

// As runAndWait, without a window and shown hidden, with the installer's standard handles; when
// the program cannot be started, false with the start's error as the exit code.
bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode);

} // namespace vx::sys::win32
