/*
 * Converts display modes to and from text and gives them the order that mode lists rely on.
 * Parsing tries the fixed names first and then scans up to four numbers with their separators,
 * while writing always gives all four numbers, so a written mode parses back to the same mode. The
 * list helpers build on the same order and equality: sorting brings equal modes together, which
 * lets duplicates be removed.
 */
#include "core/monitor/modes/DisplayMode.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <tuple>

namespace vx::sys {
namespace {

struct ModeName {
    const char* name;
    std::int32_t width;
    std::int32_t height;
};

// Names are compared exactly, so only the listed spellings count: "VGA" and "vga" are found, but
// "Vga" falls through to the number scan and is rejected there.
constexpr ModeName modeNames[] = {
    {"lores", 0, 0},       {"hires", 9999, 9999}, {"VGA", 640, 480},      {"vga", 640, 480},
    {"SVGA", 800, 600},    {"svga", 800, 600},    {"XGA", 1024, 768},     {"xga", 1024, 768},
    {"XGA+", 1152, 864},   {"xga+", 1152, 864},   {"720P", 1280, 720},    {"720p", 1280, 720},
    {"WXGA", 1280, 768},   {"wxga", 1280, 768},   {"SXGA", 1280, 1024},   {"sxga", 1280, 1024},
    {"SXGA+", 1400, 1050}, {"sxga+", 1400, 1050}, {"WXGA+", 1440, 900},   {"wxga+", 1440, 900},
    {"UXGA", 1600, 1200},  {"uxga", 1600, 1200},  {"WSXGA+", 1680, 1050}, {"wsxga+", 1680, 1050},
    {"1080I", 1920, 1080}, {"1080i", 1920, 1080}, {"1080P", 1920, 1080},  {"1080p", 1920, 1080},
    {"WUXGA", 1920, 1200}, {"wuxga", 1920, 1200}, {"QWXGA", 2048, 1152},  {"qwxga", 2048, 1152},
    {"QXGA", 2048, 1536},  {"qxga", 2048, 1536},
};

// One "%d" conversion as the C library scans it: leading white space, an optional sign, at least
// one digit. Values beyond 32 bits saturate instead of wrapping.
bool scanInteger(const char*& cursor, std::int32_t& value) {
    const char* p = cursor;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        ++digits;
    // Checked before strtoll, whose result of 0 would not tell a missing number from a real zero.
    // On false, neither cursor nor value has changed.
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    char* end = nullptr;
    const long long parsed = std::strtoll(p, &end, 10);
    // For example, 3000000000 becomes 2147483647.
    value = static_cast<std::int32_t>(std::clamp<long long>(parsed, INT_MIN, INT_MAX));
    cursor = end;
    return true;
}

} // namespace

// Compares the same four fields as operator==, so modes that neither precede nor follow each other
// are equal. sortUnique and binary searches over modes depend on that.
bool DisplayMode::operator<(const DisplayMode& other) const {
    return std::tie(width, height, bitsPerPixel, refresh) <
           std::tie(other.width, other.height, other.bitsPerPixel, other.refresh);
}

std::string DisplayMode::toString(const DisplayMode& mode) {
    // Four 32-bit numbers of at most 11 characters, three separators and the terminator need 48
    // bytes, so nothing is cut off.
    char text[64];
    std::snprintf(text, sizeof text, "%ldx%ldx%ld@%ld", static_cast<long>(mode.width),
                  static_cast<long>(mode.height), static_cast<long>(mode.bitsPerPixel),
                  static_cast<long>(mode.refresh));
    return text;
}

bool DisplayMode::parse(const std::string& text, DisplayMode& mode) {
    for (const ModeName& entry : modeNames) {
        if (text == entry.name) {
            mode = {entry.width, entry.height, 0, 0};
            return true;
        }
    }
    static constexpr char separators[] = {'x', 'x', '@'};
    std::int32_t values[4] = {0, 0, 0, 0};
    int converted = 0;
    const char* cursor = text.c_str();
    while (converted < 4 && scanInteger(cursor, values[converted])) {
        ++converted;
        // The terminator matches no separator, so the cursor cannot pass the end of the text.
        // "1920x1080x32" stops here after three numbers with refresh 0, and text after the last
        // number read is ignored.
        if (converted == 4 || *cursor != separators[converted - 1])
            break;
        ++cursor;
    }
    // "800x" gets here with one number and fails. The caller's mode is written only after this
    // test.
    if (converted < 2)
        return false;
    mode = {values[0], values[1], values[2], values[3]};
    return true;
}

// A linear search, so the list need not be sorted.
bool DisplayMode::isIn(const DisplayMode& mode, const std::vector<DisplayMode>& list) {
    return std::find(list.begin(), list.end(), mode) != list.end();
}

void DisplayMode::rotate(DisplayMode& mode, geometry::Rotation rotation) {
    using geometry::Rotation;
    if (rotation == Rotation::Rotate90 || rotation == Rotation::Rotate270 ||
        rotation == Rotation::DiagonalFlipTRBL || rotation == Rotation::DiagonalFlipTLBR)
        std::swap(mode.width, mode.height);
}

std::ostream& operator<<(std::ostream& stream, const DisplayMode& mode) {
    return stream << DisplayMode::toString(mode);
}

namespace DisplayModeList {

std::string toString(const DisplayModes& list) {
    std::string text;
    for (const DisplayMode& mode : list) {
        if (!text.empty())
            text += ' ';
        text += DisplayMode::toString(mode);
    }
    return text;
}

void sortUnique(DisplayModes& list) {
    std::sort(list.begin(), list.end());
    // std::unique drops only neighbouring equals, hence the sort before it.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

DisplayModes merged(const DisplayModes& list, const DisplayModes& extra) {
    DisplayModes result = list;
    result.insert(result.end(), extra.begin(), extra.end());
    sortUnique(result);
    return result;
}

} // namespace DisplayModeList

} // namespace vx::sys
