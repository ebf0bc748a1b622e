/*
 * Turns command line text into the settings of a streaming run. Each number has to fill its whole
 * text and lie in its range before it is stored, so a refused value leaves the options as they
 * were.
 */
#include "tools/vxhost/StreamArguments.h"

#include <charconv>

namespace vx::host {

namespace stream_arguments {

// Trailing characters fail because parsing must reach the end, and empty text fails as no number.
// The value may be written even when the range check refuses it.
bool whole(const std::string& text, long low, long high, long& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && value >= low && value <= high;
}

} // namespace stream_arguments

bool parseResolution(const std::string& text, int& width, int& height) {
    const std::size_t cross = text.find('x');
    long w = 0;
    long h = 0;
    if (cross == std::string::npos ||
        !stream_arguments::whole(text.substr(0, cross), 640, 4096, w) ||
        !stream_arguments::whole(text.substr(cross + 1), 480, 2160, h))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

std::optional<bool> applyStreamOption(const std::string& option, const std::string& value,
                                      StreamOptions& options) {
    long number = 0;
    if (option == "--seconds") {
        // Tenths of a second are enough.
        const std::size_t point = value.find('.');
        long tenths = 0;
        if (point == std::string::npos) {
            if (!stream_arguments::whole(value, 1, 3600, number))
                return false;
            options.seconds = static_cast<double>(number);
            return true;
        }
        // For 2.5, number is 2 and tenths is 5. The length check allows a single digit after the
        // point, so 1.05 is refused although 05 reads as 5. Counted in tenths, 0.4 is 4 and falls
        // below the minimum of 5.
        if (!stream_arguments::whole(value.substr(0, point), 0, 3600, number) ||
            !stream_arguments::whole(value.substr(point + 1), 0, 9, tenths) ||
            value.size() != point + 2 || number * 10 + tenths < 5)
            return false;
        options.seconds = static_cast<double>(number) + static_cast<double>(tenths) / 10;
        return true;
    }
    if (option == "--resolution")
        return parseResolution(value, options.width, options.height);
    if (option == "--adapters") {
        if (!stream_arguments::whole(value, 1, 8, number))
            return false;
        options.adapters = static_cast<int>(number);
        return true;
    }
    if (option == "--fps") {
        if (!stream_arguments::whole(value, 1, 240, number))
            return false;
        options.framesPerSecond = static_cast<int>(number);
        return true;
    }
    return std::nullopt;
}

} // namespace vx::host
