#pragma once
// Crash reports: the state of the process at a failure, written into a file for later study.
//
// Windows writes a minidump. Linux writes a text report with the signal, the faulting address
// and a backtrace of the reporting thread.

#include "os/Handle.h"

#include <cstdint>
#include <string>

namespace vx::os::crash {

// The platform's description of an exception where it was raised: on Windows the
// EXCEPTION_POINTERS a filter receives, on Linux the signal with its information and the
// interrupted thread's context. Only the backend looks inside.
struct ExceptionPointers;

// The exception's Windows code. On Linux a fault signal maps to the code Windows gives the same
// fault (0xC0000005 for a segmentation fault, 0xC0000094 for an integer division by zero, ...).
std::uint32_t exceptionCode(const ExceptionPointers* pointers);

// The address of the faulting instruction or data, 0 when there is none.
std::uint64_t faultAddress(const ExceptionPointers* pointers);

// Calls body with pointers that describe the calling thread at this point as a software
// exception with the given code, then returns; nothing is thrown or raised past this call.
void captureCurrentThread(std::uint32_t code, void (*body)(const ExceptionPointers*, void*),
                          void* argument);

// Creates the report file for reading and writing, not shared, always anew (an existing file is
// truncated), with normal attributes. The invalid handle and lastError() set on failure.
Handle createReportFile(const std::string& path);

// True, with the file's path, when the platform's fault handler already wrote the report of
// this fault before the fault handler of os/ErrorHooks.h ran (see prepareFaultReport); false
// when the handler has to write one itself.
bool faultReportWritten(const ExceptionPointers* pointers, std::string& path);

// Writes the report of the current process into the open file, with the exception information
// {calling thread, pointers, valid in this process}; false for an invalid file handle or when
// the platform's writer fails. Safe to call from a fault handler.
bool writeReport(const ExceptionPointers* pointers, Handle file);

} // namespace vx::os::crash
