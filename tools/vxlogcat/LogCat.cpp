#include "tools/vxlogcat/LogCat.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vx::tools {

namespace {

// A line of the log as a terminal may show it: control characters (C0, DEL and the C1 range of
// UTF-8), which could move the cursor or reprogram the terminal, become "\\xHH" or "\\u00HH".
std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            out += escape;
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The next line of at most `limit` bytes; a longer one is read to its end and reported as too
// long, so that no line can make the reader hold the whole of it.
enum class LineRead { Line, TooLong, End };
LineRead boundedLine(std::istream& in, std::string& line, std::size_t limit) {
    line.clear();
    bool tooLong = false;
    for (std::istream::int_type c = in.get(); c != std::istream::traits_type::eof(); c = in.get()) {
        if (c == '\n')
            return tooLong ? LineRead::TooLong : LineRead::Line;
        if (line.size() < limit)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
    if (tooLong)
        return LineRead::TooLong;
    return line.empty() ? LineRead::End : LineRead::Line;
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
} // namespace

LogCatResult catLog(std::istream& in, std::ostream& out, std::ostream& errors,
                    sys::Logger::LineCipher& cipher, const std::string& sourceName) {
    LogCatResult result;
    std::string line;
    std::string plain;
    std::size_t number = 0;
    for (LineRead read = boundedLine(in, line, MaxLineBytes); read != LineRead::End;
         read = boundedLine(in, line, MaxLineBytes)) {
        ++number;
        if (read == LineRead::TooLong) {
            ++result.lines;
            ++result.undecipherable;
            errors << "vxlogcat: " << sourceName << ":" << number << ": line longer than "
                   << MaxLineBytes << " bytes left out\n";
            continue;
        }
        const std::string text = trimmed(line);
        if (text.empty())
            continue;
        ++result.lines;
        if (!cipher.decipher(text, plain)) {
            ++result.undecipherable;
            errors << "vxlogcat: " << sourceName << ":" << number
                   << ": line does not decipher with this key\n";
            continue;
        }
        out << printable(plain) << '\n';
    }
    return result;
}

std::optional<sys::Logger::LineKey> readKeyFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream content;
    content << file.rdbuf();
    return sys::Logger::parseLineKey(trimmed(content.str()));
}

} // namespace vx::tools
