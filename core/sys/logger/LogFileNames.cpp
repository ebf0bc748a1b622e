/*
 * Derives the names of log files from a configured path. splitFileName takes the path apart, and
 * the old name, the decorated name and the search pattern are each put together from its parts.
 * The decorated name and the pattern must change together, or pruning no longer finds the files.
 */
#include "core/sys/logger/LogFileNames.h"

#include "os/Paths.h"

#include <cstdio>

namespace vx::sys::Logger {

namespace {
// Both slashes separate on every platform, so a path written in either style splits alike.
bool isSeparator(char c) {
    return c == '/' || c == '\\' || c == os::pathSeparator();
}
} // namespace

FileNameParts splitFileName(const std::string& path) {
    std::size_t nameStart = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i]))
            nameStart = i + 1;
    }
    FileNameParts parts;
    parts.folder = path.substr(0, nameStart);
    const std::size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: in "logs.d/a" the dot is at 4 and the name starts
    // at 7, so there is no extension.
    if (dot == std::string::npos || dot < nameStart) {
        parts.stem = path.substr(nameStart);
    } else {
        parts.stem = path.substr(nameStart, dot - nameStart);
        parts.extension = path.substr(dot);
    }
    return parts;
}

std::string oldFileName(const std::string& path) {
    const FileNameParts parts = splitFileName(path);
    return parts.folder + parts.stem + ".old" + parts.extension;
}

// Zero-padded fields from year down to second make name order equal time order, which pruning by
// name relies on.
std::string timeStamp(const os::LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    return text;
}

std::string decoratedFileName(const std::string& path, const os::LocalTime& time) {
    const FileNameParts parts = splitFileName(path);
    return parts.folder + parts.stem + timeStamp(time) + parts.extension;
}

// Leaves the folder out: "logs/a.log" gives "a*-*.log". The hyphen stands for the one inside the
// time stamp, so "a.old.log" does not match.
std::string decoratedFilePattern(const std::string& path) {
    const FileNameParts parts = splitFileName(path);
    return parts.stem + "*-*" + parts.extension;
}

std::string asctimeText(const os::LocalTime& time) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Values out of range fall back to the first entry, so the tables are never read outside their
    // bounds. Months count from 1, weekdays from 0.
    const int weekday = time.weekday >= 0 && time.weekday < 7 ? time.weekday : 0;
    const int month = time.month >= 1 && time.month <= 12 ? time.month - 1 : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s%3d %02d:%02d:%02d %04d", days[weekday], months[month],
                  time.day, time.hour, time.minute, time.second, time.year);
    return text;
}

} // namespace vx::sys::Logger
