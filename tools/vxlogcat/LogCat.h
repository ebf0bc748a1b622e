#pragma once
// The log reader: deciphers enciphered log lines back into their plain text.

#include "core/sys/logger/LineCipher.h"

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace vx::tools {

struct LogCatResult {
    std::size_t lines = 0;
    std::size_t undecipherable = 0;
};

// The longest enciphered line read; the log writes far shorter ones.
constexpr std::size_t MaxLineBytes = 1u << 20;

// Writes the plain text of every line of `in` to `out`, one per line, control characters
// escaped. Empty lines are skipped; a line that does not decipher, or is longer than
// MaxLineBytes, is reported on `errors` with its number and left out.
LogCatResult catLog(std::istream& in, std::ostream& out, std::ostream& errors,
                    sys::Logger::LineCipher& cipher, const std::string& sourceName);

// A key file holds the key as 32 hexadecimal digits; blanks and line breaks around it are
// ignored. Nothing when the file cannot be read or holds anything else.
std::optional<sys::Logger::LineKey> readKeyFile(const std::string& path);

} // namespace vx::tools
