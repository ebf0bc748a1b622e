/*
 * Answers the clean-up's questions about driver files: where packages lie, what a version resource
 * or an INF says, how an error code reads in a log. The INF readers mostly come in pairs: the one
 * taking a path loads the lines through readInfLines and hands them to the one taking lines, which
 * never touches the disk. An unreadable INF thus becomes an empty list and ends in an empty text
 * or version 0.
 */
#include "setup/support/cleaner/DriverStoreFunctions.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/ErrorText.h"
#include "os/FileSystem.h"
#include "os/FileVersion.h"
#include "setup/support/win32/PathText.h"

#include <cstdio>
#include <sstream>

namespace vx::tk::cleaner {

namespace {
constexpr std::uint32_t NoVersionResource = 1813;
} // namespace

std::wstring driverStoreRepositoryPath() {
    return sys::joinPath(sys::joinPath(os::files::systemFolder(false), L"DriverStore"),
                         L"FileRepository");
}

std::wstring fileVersionString(const std::wstring& path, const std::wstring& valueName,
                               const sys::Logger::Logged& log) {
    std::wstring text;
    if (os::fileVersionText(path, valueName, text))
        return text;
    // Fetched before the log line is built, since later calls may replace the last error.
    const std::uint32_t error = os::lastError();
    std::ostringstream line;
    line << sys::wideText(path) << ": no " << std::string(valueName.begin(), valueName.end())
         << " read: " << errorText(error);
    if (error == NoVersionResource || error == os::ErrorFileNotFound) {
        VX_LOG_AT(log, sys::Logger::Debug) << line.str();
    } else {
        VX_LOG_AT(log, sys::Logger::Error) << line.str();
    }
    return {};
}

sys::PackedVersion versionBetween(const std::wstring& text, wchar_t start, wchar_t end) {
    const std::size_t startAt = text.rfind(start);
    const std::size_t from = startAt == std::wstring::npos ? 0 : startAt + 1;
    std::size_t to = text.size();
    if (end != 0) {
        to = text.rfind(end);
        if (to == std::wstring::npos)
            return sys::PackedVersion();
    }
    // An end before the start takes the rest of the text.
    const std::wstring part = to < from ? text.substr(from) : text.substr(from, to - from);
    sys::PackedVersion version;
    return sys::parseVersionQuad(part, version) ? version : sys::PackedVersion();
}

std::vector<std::wstring> readInfLines(const std::wstring& infPath) {
    std::string bytes;
    if (!os::files::readFile(infPath, bytes))
        return {};
    return infLines(bytes);
}

std::vector<std::wstring> infLines(const std::string& bytes) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Without a further line feed, find gives npos and the minimum stops at the end of the
        // bytes. A line feed at the very end adds no empty line; a carriage return before one
        // stays in the line.
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::wstring line;
        for (std::size_t i = start; i < end; ++i)
            line.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool infContainsAny(const std::wstring& infPath, const std::vector<std::wstring>& words) {
    for (const std::wstring& line : readInfLines(infPath)) {
        for (const std::wstring& word : words) {
            if (line.find(word) != std::wstring::npos)
                return true;
        }
    }
    return false;
}

std::wstring readInfProvider(const std::wstring& infPath, const sys::Logger::Logged& log) {
    return infProvider(readInfLines(infPath), log);
}

// One forward pass that changes its key on the way. "Provider=%Mfg%" sets the key to Mfg, a line
// "%Mfg%=Models" sets it to Mfg again and is passed over, and "Mfg = Name" gives " Name". The
// token's definition must therefore follow the provider line. Blanks, quotation marks and a
// carriage return stay in the result.
std::wstring infProvider(const std::vector<std::wstring>& lines, const sys::Logger::Logged& log) {
    std::wstring key = L"Provider";
    for (const std::wstring& line : lines) {
        if (line.find(key) == std::wstring::npos)
            continue;
        const std::size_t percent = line.find(L'%');
        if (percent != std::wstring::npos) {
            const std::size_t closing = line.find(L'%', percent + 1);
            if (closing == std::wstring::npos) {
                VX_LOG_AT(log, sys::Logger::Debug) << "provider token without its closing %";
                return {};
            }
            key = line.substr(percent + 1, closing - percent - 1);
            continue;
        }
        const std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos) {
            VX_LOG_AT(log, sys::Logger::Debug) << "provider line without a value";
            return {};
        }
        return line.substr(equals + 1);
    }
    return {};
}

sys::PackedVersion readInfDriverVer(const std::wstring& infPath) {
    return infDriverVer(readInfLines(infPath));
}

sys::PackedVersion infDriverVer(const std::vector<std::wstring>& lines) {
    // The line is a copy, so trimming leaves the caller's list as it was. The trim takes off the
    // carriage return that infLines keeps, which would otherwise end up in the version text.
    for (std::wstring line : lines) {
        const std::size_t last = line.find_last_not_of(L" \t\r\n");
        line.resize(last == std::wstring::npos ? 0 : last + 1);
        if (line.find(L"DriverVer") != std::wstring::npos)
            return versionBetween(line, L',', 0);
    }
    return sys::PackedVersion();
}

std::string errorText(std::uint32_t code) {
    if (code == 0xE000023C)
        return "ERROR 0xE000023C = The specified file is not an installed OEM INF.";
    // Eight hex digits and the terminating zero: code 5 gives "00000005".
    char number[9] = {};
    std::snprintf(number, sizeof number, "%08x", code);
    std::string text = std::string("ERROR ").append(number).append(" = ");
    if (const auto message = os::systemErrorText(code))
        text += sys::toNarrow(*message);
    return text;
}

} // namespace vx::tk::cleaner
