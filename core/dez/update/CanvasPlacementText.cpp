/*
 * Formats a placement as one line of log text and tests whether both its regions have an area. The
 * stream operator does the formatting, and the string form goes through it, so the two share one
 * layout.
 */
#include "core/dez/update/CanvasPlacementText.h"

#include "core/pixel/geometry/Rotation.h"
#include "core/sys/text/StringUtils.h"

#include <sstream>
#include <string_view>

namespace vx::dez::update {

namespace canvasPlacementText {

void writeRegion(std::ostream& stream, std::int32_t x, std::int32_t y, std::int32_t width,
                 std::int32_t height) {
    stream << "[" << x << "," << y << " " << width << "x" << height << "]";
}

} // namespace canvasPlacementText

std::ostream& operator<<(std::ostream& stream, const CanvasPlacement& placement) {
    stream << "Canvas region: ";
    canvasPlacementText::writeRegion(stream, placement.canvasX, placement.canvasY,
                                     placement.canvasWidth, placement.canvasHeight);
    stream << " Device region: ";
    canvasPlacementText::writeRegion(stream, placement.deviceX, placement.deviceY,
                                     placement.deviceWidth, placement.deviceHeight);
    stream << " Rotation: ";
    return sys::writeSignedEnum(stream, sys::geometry::rotationCount,
                                sys::geometry::rotationTexts.data(), placement.rotation);
}

// The fresh stream has default formatting, so a caller's hex setting does not reach these numbers.
std::string placementText(const CanvasPlacement& placement) {
    std::ostringstream stream;
    stream << placement;
    return stream.str();
}

// Only sizes are checked: a region at (-5, 0) of 640 x 480 passes, a width of 0 or below fails.
bool isUsablePlacement(const CanvasPlacement& placement) {
    return placement.canvasWidth >= 1 && placement.canvasHeight >= 1 &&
           placement.deviceWidth >= 1 && placement.deviceHeight >= 1;
}

} // namespace vx::dez::update
