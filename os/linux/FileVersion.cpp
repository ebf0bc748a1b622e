/*
 * Answers version queries from companion files that lie beside the asked file, in place of
 * resources inside it. The numeric version comes from eight raw bytes in the ".version" companion,
 * the named texts from "name=value" lines in ".strings". Both queries read the file itself first,
 * so its own read failure is told apart from a missing resource.
 */
#include "os/FileVersion.h"

#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/linux/Utf8Names.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace vx::os {

namespace {
constexpr std::uint32_t ErrorResourceTypeNotFound = 1813;
constexpr std::uint32_t ErrorResourceNameNotFound = 1812;
} // namespace

bool fileVersion(const std::wstring& path, std::uint32_t& versionMs, std::uint32_t& versionLs) {
    std::string content;
    if (!files::readFile(path, content))
        return false;
    std::string bytes;
    if (!files::readFile(path + L".version", bytes) || bytes.size() != 8) {
        setLastError(ErrorResourceTypeNotFound);
        return false;
    }
    // Least significant byte first: the bytes 02 00 01 00 give 0x00010002.
    const auto half = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]))
                     << (8 * i);
        return value;
    };
    versionMs = half(0);
    versionLs = half(4);
    return true;
}

bool fileVersionText(const std::wstring& path, const std::wstring& name, std::wstring& text) {
    std::string content;
    if (!files::readFile(path, content))
        return false;
    std::string strings;
    if (!files::readFile(path + L".strings", strings)) {
        setLastError(ErrorResourceTypeNotFound);
        return false;
    }
    std::size_t start = 0;
    while (start < strings.size()) {
        // A last line without a newline makes find return npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(strings.find('\n', start), strings.size());
        std::string line = strings.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || linux_backend::wideName(line.substr(0, equals)) != name)
            continue;
        text = linux_backend::wideName(line.substr(equals + 1));
        // An empty text counts as not found, and later lines of the same name are not tried.
        if (text.empty())
            break;
        return true;
    }
    setLastError(ErrorResourceNameNotFound);
    return false;
}

} // namespace vx::os
