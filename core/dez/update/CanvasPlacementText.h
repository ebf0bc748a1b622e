#pragma once
// The text of a placement in log lines:
// "Canvas region: [x,y wxh] Device region: [x,y wxh] Rotation: 90".

#include "core/dez/update/UpdateEngineTypes.h"

#include <ostream>
#include <string>

namespace vx::dez::update {

std::string placementText(const CanvasPlacement& placement);
std::ostream& operator<<(std::ostream& stream, const CanvasPlacement& placement);

// A usable placement has a canvas and a device region of at least 1 x 1.
bool isUsablePlacement(const CanvasPlacement& placement);

} // namespace vx::dez::update
