#include "tools/vxlogcat/LogCat.h"

#include <fstream>
#include <sstream>

namespace vx::tools {

namespace {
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
    while (std::getline(in, line)) {
        ++number;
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
        out << plain << '\n';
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
