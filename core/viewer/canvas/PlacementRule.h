#pragma once
// Where a viewer's device window sits on its source's canvas: the source mode turned by the
// rotation, centred on the device and cut to it, and the matching centre part of the canvas.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/pixel/geometry/Rotation.h"

#include <cstdint>

namespace vx::viewer::nazo {

struct PlacementInput {
    // The device's current timing.
    std::int32_t deviceWidth = 0;
    std::int32_t deviceHeight = 0;
    // The source mode and where it lies on the canvas.
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    sys::geometry::Rotation rotation = sys::geometry::Rotation::Rotate0;
};

dez::update::CanvasPlacement computePlacement(const PlacementInput& input);
// Both regions at least one pixel wide and high.
bool isAttachable(const dez::update::CanvasPlacement& placement);

} // namespace vx::viewer::nazo
