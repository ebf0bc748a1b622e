/*
 * Converts between orientations and their option texts through one table, whose index is the
 * enumerator value.
 */
#include "core/pixel/geometry/Rotation.h"

namespace vx::sys::geometry {

std::string_view rotationText(Rotation r) {
    if (!isValidRotation(r))
        return {};
    // The range check above keeps this index inside the table.
    return rotationTexts[static_cast<std::size_t>(r)];
}

std::optional<Rotation> parseRotation(std::string_view text) {
    for (int i = 0; i < rotationCount; ++i) {
        if (rotationTexts[static_cast<std::size_t>(i)] == text)
            return static_cast<Rotation>(i);
    }
    return std::nullopt;
}

} // namespace vx::sys::geometry
