/*
 * Copies a finished log to a newly created file in the temporary folder. The log is read into
 * memory whole before any name is tried, so an unreadable one leaves no empty copy behind. The
 * first entry point only draws a random start; the second does the work, so its sequence of names
 * is fixed by the number passed in.
 */
#include "setup/app/run/LogCopy.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "setup/support/win32/PathText.h"

#include <cstdint>
#include <random>

namespace vx::app::setupInstall {

namespace {

const sys::Logger::Logged& copyLog() {
    static const sys::Logger::Logged log("LogCopy");
    return log;
}

// Uses the low 16 bits, highest digit first: 0x1A2F gives "1A2F" and 5 gives "0005", so the names
// keep one length.
std::wstring hexadecimal(std::uint32_t number) {
    static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (int shift = 12; shift >= 0; shift -= 4)
        text += Digits[(number >> shift) & 0xF];
    return text;
}

bool isTaken(std::uint32_t error) {
    // A folder of that name may answer access denied rather than "exists".
    return error == os::ErrorFileExists || error == os::ErrorAlreadyExists ||
           error == os::ErrorAccessDenied;
}

} // namespace

std::wstring copyLogToTemporaryFolder(const std::wstring& log, const std::wstring& prefix,
                                      const std::wstring& extension) {
    return copyLogToTemporaryFolderFrom(log, prefix, extension, std::random_device{}() & 0xFFFF);
}

std::wstring copyLogToTemporaryFolderFrom(const std::wstring& log, const std::wstring& prefix,
                                          const std::wstring& extension, std::uint32_t first) {
    std::string bytes;
    if (!os::files::readFile(log, bytes)) {
        VX_LOG_AT(copyLog(), sys::Logger::Warn)
            << "log " << sys::wideText(log) << " not read: err=" << os::lastError();
        return {};
    }
    std::wstring folder;
    if (!os::files::temporaryFolder(folder)) {
        VX_LOG_AT(copyLog(), sys::Logger::Warn)
            << "no temporary folder for " << sys::wideText(log) << ": err=" << os::lastError();
        return {};
    }
    // Tries each of the 65536 numbers at most once; from 0xFFFE the digits run FFFE, FFFF, 0000,
    // 0001 and so on.
    for (std::uint32_t step = 0; step <= 0xFFFF; ++step) {
        const std::wstring copy =
            sys::joinPath(folder, prefix + hexadecimal((first + step) & 0xFFFF) + L"." + extension);
        os::files::FileStream file;
        // Creating the file is itself the test for a free name. A separate look beforehand would
        // leave a gap in which the name could be taken.
        if (!file.open(copy, os::files::StreamMode::CreateNew)) {
            if (isTaken(os::lastError()))
                continue;
            VX_LOG_AT(copyLog(), sys::Logger::Warn)
                << "no copy of " << sys::wideText(log) << " made: " << sys::wideText(copy)
                << ": err=" << os::lastError();
            return {};
        }
        // The path is returned even after a failed write, so a non-empty result does not prove a
        // complete copy.
        if (!file.write(bytes.data(), bytes.size()) || !file.close())
            VX_LOG_AT(copyLog(), sys::Logger::Warn)
                << sys::wideText(copy) << " holds only part of " << sys::wideText(log)
                << ": err=" << os::lastError();
        return copy;
    }
    VX_LOG_AT(copyLog(), sys::Logger::Warn)
        << "no free name for a copy of " << sys::wideText(log) << " in " << sys::wideText(folder);
    return {};
}

} // namespace vx::app::setupInstall
