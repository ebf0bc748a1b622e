#pragma once
// How log files are named when they roll over, are decorated with a time stamp, or are pruned.
// Only the last path component carries an extension: a "." in a folder name never starts one.

#include "os/LocalTime.h"

#include <string>

namespace vx::sys::Logger {

struct FileNameParts {
    std::string folder;    // up to and including the last separator; "" when there is none
    std::string stem;      // the file name up to its last "."
    std::string extension; // from that "." on; "" when the file name has none
};

FileNameParts splitFileName(const std::string& path);

// "logs/a.log" -> "logs/a.old.log"
std::string oldFileName(const std::string& path);

// "logs/a.log" -> "logs/a20240131-235959.log" ("%Y%m%d-%H%M%S")
std::string decoratedFileName(const std::string& path, const os::LocalTime& time);
std::string timeStamp(const os::LocalTime& time);

// The wildcard pattern that finds the decorated files of the path in its folder.
std::string decoratedFilePattern(const std::string& path);

// The 24-character asctime form: "Wed Jan  3 07:08:09 2024".
std::string asctimeText(const os::LocalTime& time);

} // namespace vx::sys::Logger
