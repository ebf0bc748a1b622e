#pragma once
// The one place where surfaces are made.

#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/geometry/Transform.h"
#include "core/pixel/surface/Surface.h"

#include <cstdint>
#include <memory>

namespace vx::sys {

// A surface over the buffer's pixels, seen through the transform: a direct surface of the
// buffer's format, under at most a scaled view over a rotated view over a translated view, each
// present only when the transform needs it (identity within 1e-5 gives the direct surface
// alone). Null, and never an exception, when no surface can be made: no pixels (width or height
// below 1), a scale factor of 0 or below, a coefficient that is not finite, a format without a
// direct surface ("JRCT" among them), memory exhaustion. The caller reports the failure.
std::unique_ptr<Surface> createSurface(const pixel::ConstFrameBuffer& buffer,
                                       const geometry::Transform& transform);

// The same over a caller's memory described piece by piece.
std::unique_ptr<Surface> createSurface(const std::uint8_t* data, std::int32_t pitch,
                                       std::int32_t width, std::int32_t height, FourCC format,
                                       const geometry::Transform& transform);

} // namespace vx::sys
