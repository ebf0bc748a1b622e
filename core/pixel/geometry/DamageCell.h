#pragma once
// The cell values of the update engine's maps.

#include "core/pixel/geometry/RectMap.h"

#include <cstdint>

namespace vx::sys {

// What happened to an area since the last frame.
struct DamageCell {
    static constexpr std::int32_t Clean = 0;
    // The pixel now shows what was at (x - dx, y - dy) in the previous frame.
    static constexpr std::int32_t Moved = 1;
    // Must be drawn again.
    static constexpr std::int32_t Damaged = 2;

    std::int32_t kind = Clean;
    std::int32_t dx = 0;
    std::int32_t dy = 0;

    friend bool operator==(const DamageCell&, const DamageCell&) = default;
};

using DamageMap = RectMap<DamageCell>;

// The id of the surface visible in each area; 255 where none is.
using CompositionMap = RectMap<std::uint8_t>;
inline constexpr std::uint8_t noSurface = 255;

} // namespace vx::sys
