#pragma once
// The platform's initialisation-file format: "[section]" lines, then "key=value" lines. Names
// compare without regard to ASCII letter case, the first of equal keys counts, and lines that are
// neither (comments, blanks, anything else) are kept as they are when the file is written back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::monitortools {

class IniFile {
public:
    // Files longer than this are not read: a settings file of a few keys never is.
    static constexpr std::size_t MaxFileBytes = 64 * 1024;

    // Reads any text; what is not a section or key line is kept but means nothing.
    static IniFile parse(const std::string& text);
    // The file's text, or an empty file (with a log line) when it cannot be read or is too long.
    static IniFile load(const std::string& path);

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    // GetPrivateProfileInt: the leading decimal digits of the value; 0 for a value without
    // digits or a negative one; `fallback` for a missing key. Digits beyond 32 bits saturate.
    std::uint32_t integer(const std::string& section, const std::string& key,
                          std::uint32_t fallback) const;
    // Replaces the key's value, or adds the key at the end of its section (the section at the end
    // of the file when there is none).
    void set(const std::string& section, const std::string& key, const std::string& value);

    // Lines ended by "\r\n".
    std::string text() const;
    // Writes the whole file anew; false (with a log line) when it cannot be written.
    bool save(const std::string& path) const;

private:
    struct Line {
        std::string text;
        std::string section; // the section it is in ("" before the first)
        bool isSection = false;
        bool isKey = false;
        std::string key;
        std::string value;
    };
    std::vector<Line> lines_;
};

} // namespace vx::monitortools
