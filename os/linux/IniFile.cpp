/*
 * Reads and writes single entries of INI files, each call loading the whole file afresh and
 * keeping nothing between calls. Parsing and editing are left to the text functions of
 * linux_backend::ini, which work in UTF-8; this code converts names and values and does the file
 * access. A write replaces the whole file with the edited text.
 */
#include "os/IniFile.h"

#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/linux/FileSystemModel.h"
#include "os/linux/IniText.h"
#include "os/linux/Utf8Names.h"

#include <cstdlib>
#include <fstream>

namespace vx::os::ini {

namespace {

bool iniRead(const std::wstring& file, const std::wstring& section, const std::wstring& key,
             std::wstring& value) {
    std::string text;
    std::string found;
    if (!files::readFile(file, text) ||
        !linux_backend::ini::findValue(text, linux_backend::utf8Name(section),
                                       linux_backend::utf8Name(key), found))
        return false;
    value = linux_backend::wideName(found);
    return true;
}

} // namespace

// A missing file, section or key gives the default alike, but a key with an empty value is found
// and returns that empty value.
std::wstring readString(const std::wstring& file, const std::wstring& section,
                        const std::wstring& key, const std::wstring& defaultValue) {
    std::wstring value;
    return iniRead(file, section, key, value) ? value : defaultValue;
}

std::uint32_t readInt(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, std::uint32_t defaultValue) {
    std::wstring value;
    if (!iniRead(file, section, key, value))
        return defaultValue;
    // Only leading digits count: "12px" gives 12, while "abc" and "-5" give 0 and not the default.
    // Larger numbers wrap at 32 bits, so "4294967296" gives 0.
    std::uint32_t number = 0;
    for (const wchar_t c : value) {
        if (c < L'0' || c > L'9')
            break;
        number = number * 10 + static_cast<std::uint32_t>(c - L'0');
    }
    return number;
}

bool writeString(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                 const std::wstring& value) {
    std::string native;
    if (!linux_backend::files::nativePath(file, native))
        return false;
    std::string text;
    // An absent file starts as empty text and is created below. One that exists but cannot be read
    // must stop here, or truncating it would lose its other entries.
    if (files::exists(file) && !files::readFile(file, text))
        return false;
    const std::string changed =
        linux_backend::ini::withValue(text, linux_backend::utf8Name(section),
                                      linux_backend::utf8Name(key), linux_backend::utf8Name(value));
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    if (!(out << changed)) {
        setLastError(ErrorPathNotFound);
        return false;
    }
    return true;
}

} // namespace vx::os::ini
