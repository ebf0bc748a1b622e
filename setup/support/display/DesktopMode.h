#pragma once
// A display mode as the desktop's settings name it: size, colour depth and refresh rate.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys::display {

struct DesktopMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 0;
    std::int32_t frequency = 0;

    friend bool operator==(const DesktopMode&, const DesktopMode&) = default;
    // By width, height, depth, then rate.
    bool operator<(const DesktopMode& other) const;

    // "1920x1080x32@60".
    static std::string toString(const DesktopMode& mode);
};

std::ostream& operator<<(std::ostream& stream, const DesktopMode& mode);

// Sorted, exact duplicates dropped.
void sortUniqueModes(std::vector<DesktopMode>& modes);

} // namespace vx::sys::display
