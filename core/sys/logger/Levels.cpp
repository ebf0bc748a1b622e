#include "core/sys/logger/Levels.h"

#include <array>

namespace vx::sys::Logger {

namespace {
constexpr std::array<std::string_view, LevelCount> names = {
    "ALWAYS", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE",
};

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view text, std::string_view upperName) {
    if (text.size() != upperName.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upper(text[i]) != upperName[i])
            return false;
    }
    return true;
}
} // namespace

std::string_view levelName(int level) {
    return isLevel(level) ? names[static_cast<std::size_t>(level)] : std::string_view();
}

int parseLevelName(std::string_view text, int startValue) {
    for (int level = Always; level <= Verbose; ++level) {
        if (equalsIgnoringCase(text, names[static_cast<std::size_t>(level)]))
            return level;
    }
    return startValue;
}

} // namespace vx::sys::Logger
