#include "os/linux/CommandLine.h"

#include <cstdint>
#include <mutex>

namespace vx::os::linux_backend {

namespace {

void appendUtf8(std::string& text, std::uint32_t point) {
    if (point < 0x80) {
        text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (point >> 6)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (point >> 12)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (point >> 18)));
        text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

struct Recorded {
    std::mutex lock;
    std::vector<std::wstring> lines;
};

Recorded& recorded() {
    static Recorded record;
    return record;
}

} // namespace

std::vector<std::string> splitCommandLine(const std::wstring& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size();) {
        const wchar_t c = commandLine[i];
        if (c == L'\\') {
            std::size_t count = 0;
            while (i < commandLine.size() && commandLine[i] == L'\\') {
                ++count;
                ++i;
            }
            inWord = true;
            if (i < commandLine.size() && commandLine[i] == L'"') {
                word.append(count / 2, '\\');
                if (count % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
            } else {
                word.append(count, '\\');
            }
            continue;
        }
        if (c == L'"') {
            quoted = !quoted;
            inWord = true;
            ++i;
            continue;
        }
        if ((c == L' ' || c == L'\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        appendUtf8(word, static_cast<std::uint32_t>(c));
        inWord = true;
        ++i;
    }
    if (inWord)
        words.push_back(word);
    return words;
}

void recordCommandLine(const std::wstring& commandLine) {
    std::lock_guard guard(recorded().lock);
    recorded().lines.push_back(commandLine);
}

std::vector<std::wstring> recordedCommandLines() {
    std::lock_guard guard(recorded().lock);
    return recorded().lines;
}

} // namespace vx::os::linux_backend
