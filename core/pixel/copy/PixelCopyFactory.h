#pragma once
// The one place where a description of a pixel copy becomes a ready copy function.

#include "core/pixel/copy/PixelCopyFunction.h"
#include "core/pixel/copy/PixelCopyParams.h"

#include <memory>

namespace vx::sys {

// The copy function of the request's pair of pixel types: the unscaled copy when the transform
// has orientation 0 and both scale factors strictly within 1e-5 of 1 (a translation at most),
// the scaled copy for any other transform. Never null. Throws, as a plain character string and
// in this order of tests:
// - "Bad transform": a scale factor of the decomposition is not above 0, or the transform has
//   no finite inverse (a coefficient that is not finite, a determinant of 0);
// - "Unsupported source format": the source code names no source type (codes match exactly,
//   case included; "ARGB" and "ABGR" are taken like "XRGB" and "XBGR");
// - "Unsupported destination format": the destination code names no destination type (the YUV
//   types are sources only).
// Nothing is allocated before every test has passed.
std::unique_ptr<PixelCopyFunction> createPixelCopyFunction(const PixelCopyParams& params);

std::unique_ptr<PixelCopyFunction> createPixelCopyFunction(FourCC source, FourCC destination,
                                                           const geometry::Transform& transform);

} // namespace vx::sys
