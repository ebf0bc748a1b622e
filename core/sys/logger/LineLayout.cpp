/*
 * Turns a log record into one line of text, appending to the caller's string so that a buffer can
 * be reused. The short layout returns early; the full one writes its columns in a fixed order,
 * with the numbers going through appendPadded.
 */
#include "core/sys/logger/LineLayout.h"

#include "core/sys/logger/Levels.h"

#include <charconv>

namespace vx::sys::Logger {

namespace {
// Pads with leading zeros up to the width and never cuts: 7 at width 3 gives "007", 1234 stays
// "1234". The 24 characters hold any 64-bit value, sign included.
void appendPadded(std::int64_t value, int width, std::string& text) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(result.ptr - digits);
    if (length < width)
        text.append(static_cast<std::size_t>(width - length), '0');
    text.append(digits, result.ptr);
}
} // namespace

// Hours take no remainder, so they run past 24: 3723045 ms gives "01:02:03.045".
void appendElapsed(std::int64_t milliseconds, std::string& text) {
    appendPadded(milliseconds / 3600000, 2, text);
    text += ':';
    appendPadded((milliseconds / 60000) % 60, 2, text);
    text += ':';
    appendPadded((milliseconds / 1000) % 60, 2, text);
    text += '.';
    appendPadded(milliseconds % 1000, 3, text);
}

void appendLayout(const LogRecord& record, int lineType, std::string& line) {
    if (lineType == 0) {
        line += '[';
        line += record.module;
        if (!record.context.empty()) {
            line += ' ';
            line += record.context;
        }
        line += "] ";
        line += record.text;
        return;
    }
    appendElapsed(record.elapsed, line);
    line += '\t';
    line += record.thread;
    line += '\t';
    line += record.module;
    line += '\t';
    // An empty context still gets its tab, which keeps the later columns in place.
    line += record.context;
    line += '\t';
    line += levelName(record.level);
    line += '\t';
    line += record.sourceFile;
    line += ':';
    appendPadded(record.sourceLine, 1, line);
    line += '\t';
    line += record.text;
}

std::string layOut(const LogRecord& record, int lineType) {
    std::string line;
    appendLayout(record, lineType, line);
    return line;
}

std::string_view sourceFileName(std::string_view path) {
    // Base64 may itself contain "/", so cutting an enciphered path there would destroy it.
    if (path.size() >= 2 && path.substr(path.size() - 2) == "@@")
        return path;
    std::size_t cut = path.rfind('\\');
    if (cut == std::string_view::npos)
        cut = path.rfind('/');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

} // namespace vx::sys::Logger
