#pragma once
// The pixel types that copies read and write. These two lists are the one table of format pairs:
// the factory selects from them, the copy classes are made for each pair of them, and the tests
// walk them.

#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/RctPixelType.h"
#include "core/pixel/format/YuvPixelTypes.h"

namespace vx::sys {

template <class... Types> struct PixelTypeList { static constexpr int size = sizeof...(Types); };

// In the order in which the factory matches their codes.
using SourcePixelTypes = PixelTypeList<
    pixel::PixType420<pixel::PixTypeYuv420Base>, pixel::PixType420<pixel::PixTypeYvu420Base>,
    pixel::PixTypeHelper<pixel::PixType323Base>, pixel::PixTypeHelper<pixel::PixType565Base>,
    pixel::PixTypeHelper<pixel::PixTypeRgb30Base>, pixel::PixTypeHelper<pixel::PixTypeRgbBase>,
    pixel::PixTypeHelper<pixel::PixTypeXbgrBase>, pixel::PixTypeHelper<pixel::PixTypeXrgbBase>,
    pixel::PixTypePlanar<pixel::PixTypeRctBase>, pixel::PixTypeYuyv>;

using DestinationPixelTypes = PixelTypeList<
    pixel::PixTypeHelper<pixel::PixType323Base>, pixel::PixTypeHelper<pixel::PixType565Base>,
    pixel::PixTypeHelper<pixel::PixTypeRgb30Base>, pixel::PixTypeHelper<pixel::PixTypeRgbBase>,
    pixel::PixTypeHelper<pixel::PixTypeXbgrBase>, pixel::PixTypeHelper<pixel::PixTypeXrgbBase>,
    pixel::PixTypePlanar<pixel::PixTypeRctBase>>;

} // namespace vx::sys
