/*
 * Inverts the transform once at construction, so that no copy call repeats it.
 */
#include "core/pixel/copy/PixelCopyFunction.h"

namespace vx::sys {

PixelCopyFunction::PixelCopyFunction(const PixelCopyParams& params)
    : params_(params), inverse_(geometry::Transform::inverse(params.transform)) {}

PixelCopyFunction::~PixelCopyFunction() = default;

} // namespace vx::sys
