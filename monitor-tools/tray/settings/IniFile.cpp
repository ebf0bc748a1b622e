/*
 * Holds a settings file as a list of lines, each keeping its text beside the section, key and
 * value read from it. Lookups use the parsed fields while writing uses the text, so a change must
 * update both. Changes stay in memory until the file is saved.
 */
#include "monitor-tools/tray/settings/IniFile.h"

#include "core/sys/text/StringUtils.h"
#include "monitor-tools/annex/Diagnostics.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace vx::monitortools {

namespace {

std::string iniTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to cut from, and substr would throw on npos.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

IniFile IniFile::parse(const std::string& text) {
    IniFile file;
    std::string section;
    std::istringstream stream(text);
    for (std::string raw; std::getline(stream, raw);) {
        // The line reader removes only the "\n". A "\r" left here would be doubled when text()
        // adds its own line ending.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        Line line;
        line.text = raw;
        const std::string trimmed = iniTrimmed(raw);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const auto close = trimmed.find(']');
            // For "[ A ]" the bracket closes at position 4, so three characters are taken and
            // trimmed to "A". Without a closing bracket the rest of the line is the name.
            section = iniTrimmed(
                trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            line.isSection = true;
        } else if (const auto equals = trimmed.find('=');
                   equals != std::string::npos && trimmed.front() != ';') {
            line.isKey = true;
            // The first "=" divides the line, so "a=b=c" is key "a" with value "b=c".
            line.key = iniTrimmed(trimmed.substr(0, equals));
            line.value = iniTrimmed(trimmed.substr(equals + 1));
        }
        // Set after the header check, so a header line belongs to the section it opens.
        line.section = section;
        file.lines_.push_back(std::move(line));
    }
    return file;
}

IniFile IniFile::load(const std::string& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input)
        return {};
    std::string text;
    // Asking for one byte more than the limit reveals a longer file: 65536 bytes are accepted,
    // 65537 refused. A shorter file ends the read early, and gcount gives its true length.
    text.resize(MaxFileBytes + 1);
    input.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(input.gcount()));
    if (text.size() > MaxFileBytes) {
        annex::diagnostics() << "Settings file " << path << " is longer than " << MaxFileBytes
                             << " bytes, not read" << std::endl;
        return {};
    }
    return parse(text);
}

std::optional<std::string> IniFile::value(const std::string& section,
                                          const std::string& key) const {
    for (const Line& line : lines_) {
        if (line.isKey && sys::equalsIgnoreCase(line.section, section) &&
            sys::equalsIgnoreCase(line.key, key))
            return line.value;
    }
    return std::nullopt;
}

std::uint32_t IniFile::integer(const std::string& section, const std::string& key,
                               std::uint32_t fallback) const {
    const std::optional<std::string> text = value(section, key);
    if (!text)
        return fallback;
    std::uint64_t number = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9')
            break;
        // Capping at each digit keeps the next multiplication within 64 bits. "4294967296" gives
        // 4294967295, "12ab" gives 12 and "-5" gives 0.
        number = std::min<std::uint64_t>(number * 10 + std::uint64_t(c - '0'),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(number);
}

void IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
    std::size_t insertAt = lines_.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& line = lines_[i];
        if (!sys::equalsIgnoreCase(line.section, section))
            continue;
        if (line.isKey && sys::equalsIgnoreCase(line.key, key)) {
            line.value = value;
            // The key keeps the file's spelling, but blanks around "=" are lost. Returning here
            // leaves later duplicates alone, which lookups never reach.
            line.text = line.key + "=" + value;
            return;
        }
        // Blank lines do not move the insertion point, so a new key goes before the gap that ends
        // a section. With a header at 0, a key at 1, a blank at 2 and another header at 3, it is
        // inserted at 2.
        if (line.isSection || !iniTrimmed(line.text).empty())
            insertAt = i + 1;
        sectionFound = sectionFound || line.isSection;
    }
    Line added;
    added.section = section;
    added.isKey = true;
    added.key = key;
    added.value = value;
    added.text = key + "=" + value;
    if (!sectionFound) {
        Line header;
        header.section = section;
        header.isSection = true;
        header.text = "[" + section + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(std::move(added));
        return;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(added));
}

std::string IniFile::text() const {
    std::string text;
    for (const Line& line : lines_)
        text += line.text + "\r\n";
    return text;
}

bool IniFile::save(const std::string& path) const {
    // Binary mode keeps the "\r\n" endings from being translated.
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    const std::string content = text();
    output.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so the test that follows also catches errors that appear only
    // then.
    output.close();
    if (!output) {
        annex::diagnostics() << "Settings file " << path << " could not be written" << std::endl;
        return false;
    }
    return true;
}

} // namespace vx::monitortools
