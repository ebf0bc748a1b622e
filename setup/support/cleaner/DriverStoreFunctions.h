#pragma once
// Small functions the clean-up shares: the driver store's location, strings of a file's version
// resource, a version written inside a text, readers of driver INF files and the text of an
// error code for log lines. None throws; a failure gives an empty or zero result after a log line.

#include "core/sys/logger/Logged.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::tk::cleaner {

// <system folder>\DriverStore\FileRepository.
std::wstring driverStoreRepositoryPath();

// One string of the file's version resource ("ProductVersion", "CompanyName", ...) in its first
// translation; empty when there is none (a file without a version resource logs at DEBUG, other
// failures at ERROR).
std::wstring fileVersionString(const std::wstring& path, const std::wstring& valueName,
                               const sys::Logger::Logged& log);

// The version written between the last `start` character (or the beginning) and the last `end`
// character (or, when end is 0, the end of the text); 0 when there is none or it does not parse.
sys::PackedVersion versionBetween(const std::wstring& text, wchar_t start, wchar_t end);

// The INF's lines, read as 8-bit text (each byte one character), each without its line feed;
// none when the file cannot be read.
std::vector<std::wstring> readInfLines(const std::wstring& infPath);
std::vector<std::wstring> infLines(const std::string& bytes);

// Whether some line of the INF contains some word (case-sensitive); false when it cannot be read.
bool infContainsAny(const std::wstring& infPath, const std::vector<std::wstring>& words);

// The text after the "=" of the INF's provider line, following one level of %token% reference
// to the line that defines the token; empty when there is none.
std::wstring readInfProvider(const std::wstring& infPath, const sys::Logger::Logged& log);
std::wstring infProvider(const std::vector<std::wstring>& lines, const sys::Logger::Logged& log);

// The version after the last comma of the first "DriverVer" line, trailing blanks removed; 0 when
// there is no such line or the version does not parse.
sys::PackedVersion readInfDriverVer(const std::wstring& infPath);
sys::PackedVersion infDriverVer(const std::vector<std::wstring>& lines);

// "ERROR xxxxxxxx = <system text>" for log lines, with a fixed text for 0xE000023C.
std::string errorText(std::uint32_t code);

} // namespace vx::tk::cleaner
