#pragma once
// Log levels: a lower number is more important. A module or output of verbosity v takes every
// line whose level is at most v.

#include <string>
#include <string_view>

namespace vx::sys::Logger {

constexpr int Always = 0;
constexpr int Fatal = 1;
constexpr int Error = 2;
constexpr int Warn = 3;
constexpr int Info = 4;
constexpr int Debug = 5;
constexpr int Verbose = 6;

constexpr int LevelCount = 7;

constexpr bool isLevel(int level) {
    return level >= Always && level <= Verbose;
}

// "ALWAYS" .. "VERBOSE"; "" for a number outside 0..6.
std::string_view levelName(int level);

// The level whose name equals the text in any letter case; the start value when the text is
// empty, a number, or no level name.
int parseLevelName(std::string_view text, int startValue);

} // namespace vx::sys::Logger
