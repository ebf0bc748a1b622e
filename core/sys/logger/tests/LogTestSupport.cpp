/*
 * Turns captured or stored log output back into plain text for the tests and gives them scratch
 * folders. Lines from a sink and lines from a file both pass through decipherLines, which returns
 * one entry per input line in the same order. A temporary folder lasts as long as its object.
 */
#include "core/sys/logger/tests/LogTestSupport.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>

namespace vx::sys::Logger::test {

std::vector<std::string> decipherLines(const std::vector<std::string>& lines, const LineKey& key) {
    LineCipher cipher(key);
    std::vector<std::string> plain;
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::string text;
        plain.push_back(cipher.decipher(line, text) ? text : "<undecipherable>");
    }
    return plain;
}

// A file that can't be opened gives an empty list, not an error, so check the count before
// indexing.
std::vector<std::string> readLogFile(const std::filesystem::path& path, const LineKey& key) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return decipherLines(lines, key);
}

std::string encipheredSegment(const std::string& text) {
    LineCipher cipher(builtInLineKey());
    std::string segment;
    cipher.encipher(text, segment);
    return "@@" + segment + "@@";
}

TemporaryFolder::TemporaryFolder() {
    // The random number keeps test processes apart, the counter keeps folders within one process
    // apart.
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vxlog-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::text() const {
    // Appending an empty component adds the final separator.
    return (path_ / "").string();
}

std::vector<std::string> TemporaryFolder::fileNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vx::sys::Logger::test
