#pragma once
// Wide texts in the narrow log: ASCII as it is, every other UTF-16 unit as hexadecimal digits.

#include <iosfwd>
#include <string>

namespace vx::sys {

// Writes the text's characters below 128 as themselves and every other UTF-16 code unit (both
// units of a surrogate pair, one after the other) as a lower-case hexadecimal number without
// prefix. The stream is left in hexadecimal for the numbers written after it.
std::ostream& appendAsciiOrHex(std::ostream& stream, const std::wstring& text);

// Puts a wide text or path into a log line through appendAsciiOrHex.
std::ostream& toLogText(std::ostream& stream, const std::wstring& text);
// The same as a text of its own, so the line it goes into keeps its number base.
std::string logText(const std::wstring& text);

} // namespace vx::sys
