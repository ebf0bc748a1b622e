/*
 * Translates between level numbers and names through one table. A name's position is its level
 * number, so the table must keep the order of the constants in Levels.h: index 3 is Warn and
 * "WARN".
 */
#include "core/sys/logger/Levels.h"

#include "core/sys/text/StringUtils.h"

#include <array>

namespace vx::sys::Logger {

namespace {
constexpr std::array<std::string_view, LevelCount> names = {
    "ALWAYS", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE",
};
} // namespace

std::string_view levelName(int level) {
    return isLevel(level) ? names[static_cast<std::size_t>(level)] : std::string_view();
}

int parseLevelName(std::string_view text, int startValue) {
    for (int level = Always; level <= Verbose; ++level) {
        if (equalsIgnoreCase(std::string(text),
                             std::string(names[static_cast<std::size_t>(level)])))
            return level;
    }
    return startValue;
}

} // namespace vx::sys::Logger
