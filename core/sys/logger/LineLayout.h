#pragma once
// The two text layouts of a log line. Line type 0 is the short layout
// "[module context] text"; every other line type is the full, tab-separated layout
// "elapsed, thread, module, context, level, file:line, text".

#include "core/sys/logger/LogRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::sys::Logger {

// Appends the record in the line type's layout, without a line break.
void appendLayout(const LogRecord& record, int lineType, std::string& line);
std::string layOut(const LogRecord& record, int lineType);

// hh:mm:ss.mmm, hours growing beyond two digits.
void appendElapsed(std::int64_t milliseconds, std::string& text);

// The part of a source path that a line shows: a text ending in "@@" (an enciphered path)
// whole, else what follows the last "\", else what follows the last "/", else all of it.
std::string_view sourceFileName(std::string_view path);

} // namespace vx::sys::Logger
