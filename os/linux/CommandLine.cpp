/*
 * Splits a command line into UTF-8 arguments in one pass and keeps a locked list of recorded
 * lines, handed out as a copy.
 */
#include "os/linux/CommandLine.h"

#include "os/linux/Utf8Names.h"

#include <mutex>

namespace vx::os::linux_backend {

namespace {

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
    std::wstring word;
    // Tells an empty quoted argument from no argument: a pair of quotes alone yields one empty
    // word, while a run of blanks yields none.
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
                // Three backslashes and a quote add one backslash and a literal quote, which is
                // consumed here. Two add one backslash and leave the quote to the next pass, which
                // toggles quoting.
                word.append(count / 2, L'\\');
                if (count % 2 == 1) {
                    word.push_back(L'"');
                    ++i;
                }
            } else {
                word.append(count, L'\\');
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
                words.push_back(utf8Name(word));
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        word.push_back(c);
        inWord = true;
        ++i;
    }
    // The last word has no blank after it to end it. An unclosed quote simply runs to the end of
    // the line.
    if (inWord)
        words.push_back(utf8Name(word));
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
