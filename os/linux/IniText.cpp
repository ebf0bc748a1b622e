/*
 * Finds and changes entries in INI text held in memory, without touching files. Both public
 * functions split the text into lines and classify each as a section header, a key line or
 * something else; names are compared without regard to ASCII case. The editing function changes or
 * inserts one entry and joins the lines again, so comments, blank lines and other sections keep
 * their text and order.
 */
#include "os/linux/IniText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace vx::os::linux_backend::ini {

namespace {

std::string iniTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool iniSame(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which bytes above 127 would be where
               // char is signed.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<std::string> iniLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Text with or without a final newline gives the same lines: "a\nb" and "a\nb\n" both give
        // two. A carriage return stays at the end of its line.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The section a line opens ("[name]"), or false.
bool iniSectionOf(const std::string& line, std::string& name) {
    const std::string trimmed = iniTrimmed(line);
    if (trimmed.size() < 2 || trimmed.front() != '[')
        return false;
    const std::size_t close = trimmed.find(']');
    if (close == std::string::npos)
        return false;
    // Text behind the bracket is ignored: "[ Main ] x" opens "Main".
    name = iniTrimmed(trimmed.substr(1, close - 1));
    return true;
}

bool iniKeyOf(const std::string& line, std::string& key, std::string& value) {
    // The first equals sign divides the line, so "a=b=c" has the value "b=c". One pair of matching
    // quotes around a value is dropped, which keeps blanks inside them. The outputs may be filled
    // even when the result is false, as for a line starting with ";".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = iniTrimmed(line.substr(0, equals));
    value = iniTrimmed(line.substr(equals + 1));
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return !key.empty() && key.front() != ';';
}

} // namespace

bool findValue(const std::string& text, const std::string& section, const std::string& key,
               std::string& value) {
    bool inSection = false;
    for (const std::string& line : iniLines(text)) {
        std::string name;
        if (iniSectionOf(line, name)) {
            // A later section of the same name switches the search on again, so repeated sections
            // are read as one and the first matching key wins.
            inSection = iniSame(name, section);
            continue;
        }
        std::string lineKey;
        std::string lineValue;
        if (inSection && iniKeyOf(line, lineKey, lineValue) && iniSame(lineKey, key)) {
            value = lineValue;
            return true;
        }
    }
    return false;
}

std::string withValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value) {
    std::vector<std::string> lines = iniLines(text);
    // The carriage return here and the newline added on joining give the new line a Windows line
    // end.
    const std::string entry = key + "=" + value + "\r";
    bool inSection = false;
    // The index where a new entry would be inserted, kept just behind the last non-blank line of
    // the section.
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (iniSectionOf(lines[i], name)) {
            // Only the first section of that name is edited; since findValue also meets it first,
            // it reads back the new entry.
            if (inSection)
                break;
            inSection = iniSame(name, section);
            if (inSection) {
                sectionFound = true;
                sectionEnd = i + 1;
            }
            continue;
        }
        std::string lineKey;
        std::string lineValue;
        if (!inSection)
            continue;
        if (iniKeyOf(lines[i], lineKey, lineValue) && iniSame(lineKey, key)) {
            lines[i] = entry;
            // One past the largest valid insertion index marks the entry as replaced, so nothing
            // is inserted below.
            sectionEnd = lines.size() + 1;
            break;
        }
        // Blank lines do not move the index: for "[a]", "x=1", "", "[b]" it stays 2, and a new key
        // lands directly under "x=1".
        if (!iniTrimmed(lines[i]).empty())
            sectionEnd = i + 1;
    }
    if (!sectionFound) {
        lines.push_back("[" + section + "]\r");
        lines.push_back(entry);
    } else if (sectionEnd <= lines.size()) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
    std::string result;
    // Each line gets a newline, including a last one that had none.
    for (const std::string& line : lines)
        result += line + "\n";
    return result;
}

} // namespace vx::os::linux_backend::ini
