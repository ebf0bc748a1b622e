/*
 * Turns an exception context into a dump file. writeCrashDump settles the base path, picks a file
 * name and hands it to writeDumpFile, which creates the file and lets writeMiniDump fill it.
 * writeCrashDumpNow has no exception to start from, so it captures the calling thread and joins
 * the same path through the callback writeForPointers.
 */
#include "core/sys/errors/CrashDump.h"

#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <cstdio>

namespace vx::sys {

namespace {

// 2024-03-05 07:08:09.012 gives "20240305-070809_012"; the zero padding keeps every part after the
// year at a fixed width.
std::string stampOf(const os::LocalTime& time) {
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%d%02d%02d-%02d%02d%02d_%03d", time.year, time.month,
                  time.day, time.hour, time.minute, time.second, time.millisecond);
    return stamp;
}

void writeForPointers(const os::crash::ExceptionPointers* pointers, void* logger) {
    writeCrashDump(*static_cast<const Logger::Logged*>(logger), pointers);
}

} // namespace

std::string dumpFileName(const std::string& base, bool unique, const os::LocalTime& time,
                         const std::function<bool(const std::string&)>& exists) {
    if (!unique)
        return base + ".dmp";
    const std::string stamped = base + stampOf(time);
    std::string name = stamped + ".dmp";
    // With the stamped name and its "-1" form both taken, the first test moves on to "-1", the
    // second to "-2", and the third finds that free and stops. The bound keeps a failing process
    // from searching on without end.
    for (int n = 1; n <= 10 && exists(name); ++n)
        name = stamped + "-" + std::to_string(n) + ".dmp";
    return name;
}

void writeCrashDump(const Logger::Logged& logger, const os::crash::ExceptionPointers* pointers) {
    std::string base;
    try {
        base = debugDirectory(false) + executableName();
    } catch (const SystemError& failure) {
        // A dump named only ".dmp" would be found by nobody and overwritten by every process.
        VX_LOG_AT(logger, Logger::Error)
            << "no crash dump written: " << toNarrow(failure.message());
        return;
    }
    const std::string name =
        dumpFileName(base, uniqueDumpFilesEnabled(), os::localTimeNow(),
                     [](const std::string& path) { return fileExists(toWide(path)); });
    writeDumpFile(logger, name, pointers);
}

void writeDumpFile(const Logger::Logged& logger, const std::string& fileName,
                   const os::crash::ExceptionPointers* pointers) {
    const os::OwnedHandle file(os::crash::createReportFile(fileName));
    if (!file) {
        VX_LOG_AT(logger, Logger::Error) << "could not create the crash dump file " << fileName;
        return;
    }
    if (writeMiniDump(pointers, file.get()))
        VX_LOG_AT(logger, Logger::Error) << "crash dump written to " << fileName;
    else
        VX_LOG_AT(logger, Logger::Error) << "the crash dump could not be written";
}

bool writeMiniDump(const os::crash::ExceptionPointers* pointers, os::Handle file) {
    if (!os::isValidHandle(file))
        return false;
    return os::crash::writeReport(pointers, file);
}

void writeCrashDumpNow(const Logger::Logged& logger) {
    // The callback takes an untyped pointer, so const is cast away here and put back in
    // writeForPointers.
    os::crash::captureCurrentThread(1, writeForPointers, const_cast<Logger::Logged*>(&logger));
}

} // namespace vx::sys
