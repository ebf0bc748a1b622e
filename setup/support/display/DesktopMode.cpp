/*
 * Gives display modes an order, a text form and a way to drop repeats, so that lists of modes can
 * be compared and printed.
 */
#include "setup/support/display/DesktopMode.h"

#include <algorithm>
#include <tuple>

namespace vx::sys::display {

bool DesktopMode::operator<(const DesktopMode& other) const {
    return std::tie(width, height, bitsPerPixel, frequency) <
           std::tie(other.width, other.height, other.bitsPerPixel, other.frequency);
}

std::string DesktopMode::toString(const DesktopMode& mode) {
    return std::to_string(mode.width)
        .append("x")
        .append(std::to_string(mode.height))
        .append("x")
        .append(std::to_string(mode.bitsPerPixel))
        .append("@")
        .append(std::to_string(mode.frequency));
}

std::ostream& operator<<(std::ostream& stream, const DesktopMode& mode) {
    return stream << DesktopMode::toString(mode);
}

// The sort has to come first, because std::unique drops only neighbouring repeats; operator< looks
// at the same four fields as ==, so equal modes end up side by side.
void sortUniqueModes(std::vector<DesktopMode>& modes) {
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
}

} // namespace vx::sys::display
