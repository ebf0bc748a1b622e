#pragma once
// Crash dumps of the running process, written to the debug directory and named after the host
// process's executable with the extension ".dmp". Failures are logged, never thrown.

#include "core/sys/logger/Logged.h"
#include "os/CrashReport.h"
#include "os/Handle.h"
#include "os/LocalTime.h"

#include <functional>
#include <string>

namespace vx::sys {

// Whether every dump gets a name of its own: the "Core" option "EnableUniqueDmpFiles" (the
// logged-on user's value before the machine's), read anew at every dump; false when it cannot
// be read.
bool uniqueDumpFilesEnabled();

// base + ".dmp"; with unique names base + the stamp (yyyymmdd-hhmmss_mmm) + ".dmp", or, while
// such a file exists, base + stamp + "-" + n + ".dmp" for n = 1 to 10, the last one used even
// when it exists.
std::string dumpFileName(const std::string& base, bool unique, const os::LocalTime& time,
                         const std::function<bool(const std::string&)>& exists);

// Writes a dump of the process for the exception into the debug directory. When the platform
// cannot name the executable no dump is written, and the ERROR line says why.
void writeCrashDump(const Logger::Logged& logger, const os::crash::ExceptionPointers* pointers);

// Creates the file anew and writes the dump into it; the outcome is logged at ERROR.
void writeDumpFile(const Logger::Logged& logger, const std::string& fileName,
                   const os::crash::ExceptionPointers* pointers);

// The dump itself, into an open file; false for an invalid file or when the writer fails.
bool writeMiniDump(const os::crash::ExceptionPointers* pointers, os::Handle file);

// A dump that shows the calling thread at this point; execution goes on after it.
void writeCrashDumpNow(const Logger::Logged& logger);

} // namespace vx::sys
