#pragma once
// What the Linux backend knows of an exception: the signal that reported it, or none for a
// captured state, and the Windows code that stands for it.

#include "os/CrashReport.h"

#include <csignal>
#include <cstdint>

namespace vx::os::crash {

struct ExceptionPointers {
    int signal = 0;
    const siginfo_t* info = nullptr;
    const void* context = nullptr;
    std::uint32_t code = 0;
    // The report the fault signal handler wrote before the fault handler ran, or null.
    const char* reportPath = nullptr;
};

} // namespace vx::os::crash

namespace vx::os::linux_backend {

// The Windows exception code of a fault signal; 0 for a signal that is no fault.
std::uint32_t exceptionCodeOfSignal(int signal, int signalCode);

// Writes the report of the calling thread into the open file; async-signal-safe (no allocation,
// no lock). False when a write fails.
bool writeReportTo(int fd, const crash::ExceptionPointers* pointers);

} // namespace vx::os::linux_backend
