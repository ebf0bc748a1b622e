/*
 * Turns layout lines into the driver folders and the DPInst path that fit one system. Each line is
 * split into words, tried as a driver line and, if that gives no valid entry, as a DPInst line.
 * The parsers report a bad line through the valid flag instead of throwing, and the constructor
 * alone filters by platform and version.
 */
#include "setup/app/payload/DriverLayout.h"

#include "setup/app/run/SetupConstants.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace vx::app::setupInstall {

namespace {

// A lone quote character is both first and last, so the length test keeps it unchanged.
std::wstring layoutUnquoted(const std::wstring& word) {
    if (word.size() >= 2 && word.front() == L'"' && word.back() == L'"')
        return word.substr(1, word.size() - 2);
    return word;
}

} // namespace

// A quote matters only at the start of a word: a"b c" splits into a"b and c", while "a b"c gives
// "a b" with its quotes, then c. Only the blank separates; a tab is part of a word.
std::vector<std::wstring> layoutWords(const std::wstring& line) {
    std::vector<std::wstring> words;
    std::size_t at = 0;
    while (at < line.size()) {
        if (line[at] == L' ') {
            ++at;
            continue;
        }
        if (line[at] == L'"') {
            const std::size_t close = line.find(L'"', at + 1);
            if (close == std::wstring::npos)
                break;
            words.push_back(line.substr(at, close - at + 1));
            at = close + 1;
            continue;
        }
        std::size_t end = line.find(L' ', at);
        if (end == std::wstring::npos)
            end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

int layoutPlatform(const std::wstring& word) {
    if (word == L"x86")
        return PlatformX86;
    if (word == L"x64")
        return PlatformX64;
    return PlatformNone;
}

// Names must match exactly, letter case included. The result 0 marks an unknown name, so no table
// entry may use it.
int layoutSystem(const std::wstring& word) {
    static const std::array<std::pair<const wchar_t*, int>, 10> systems = {{
        {L"2k", 2},
        {L"xp", 3},
        {L"vista", 5},
        {L"server2008", 6},
        {L"win7", 7},
        {L"server2008R2", 8},
        {L"mps", 9},
        {L"win8", 10},
        {L"win8_1", 11},
        {L"win10", 12},
    }};
    for (const auto& [name, index] : systems)
        if (word == name)
            return index;
    return 0;
}

// The any keyword takes the running version's index, which lets the entry pass the constructor's
// filter on every known system. With a running index of 0 such a line stays invalid. Fields may be
// filled even when valid is false, so callers must test the flag first.
DriverEntry parseDriverLine(const std::vector<std::wstring>& words, int runningVersionIndex) {
    DriverEntry entry;
    if (words.size() != 5 || words[0] != constants::LayoutDriverKeyword)
        return entry;
    entry.description = layoutUnquoted(words[1]);
    entry.platform = layoutPlatform(words[2]);
    entry.system =
        words[3] == constants::LayoutAnyKeyword ? runningVersionIndex : layoutSystem(words[3]);
    entry.folder = layoutUnquoted(words[4]);
    entry.valid = entry.platform != PlatformNone && entry.system != 0;
    return entry;
}

DpInstEntry parseDpInstLine(const std::vector<std::wstring>& words) {
    DpInstEntry entry;
    if (words.size() != 3 || words[0] != constants::LayoutDpinstKeyword)
        return entry;
    entry.platform = layoutPlatform(words[1]);
    entry.path = layoutUnquoted(words[2]);
    entry.valid = entry.platform != PlatformNone;
    return entry;
}

// Matching drivers are kept in line order, duplicates included, whereas a later matching DPInst
// line replaces an earlier one.
DriverLayout::DriverLayout(const std::vector<std::wstring>& lines, const LayoutSystem& system) {
    for (const std::wstring& line : lines) {
        const std::vector<std::wstring> words = layoutWords(line);
        const DriverEntry driver = parseDriverLine(words, system.versionIndex);
        if (driver.valid) {
            if (driver.platform == system.platform && driver.system == system.versionIndex)
                entries_.push_back(driver);
            // A valid driver line for another system is finished here too, and is not tried as a
            // DPInst line.
            continue;
        }
        const DpInstEntry dpInst = parseDpInstLine(words);
        if (dpInst.valid && dpInst.platform == system.platform) {
            hasDpInst_ = true;
            dpInstPath_ = dpInst.path;
            dpInstPlatform_ = dpInst.platform;
        }
    }
}

const std::wstring& DriverLayout::getDriverPath(std::size_t index) const {
    if (index >= entries_.size())
        throw std::out_of_range("invalid index to getDriverPath");
    return entries_[index].folder;
}

} // namespace vx::app::setupInstall
