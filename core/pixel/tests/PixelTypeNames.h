#pragma once
// Short names of the pixel types, for the tests that name them case by case.

#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/RctPixelType.h"
#include "core/pixel/format/YuvPixelTypes.h"

namespace vx::sys::pixel::names {

using Xrgb = PixTypeHelper<PixTypeXrgbBase>;
using Xbgr = PixTypeHelper<PixTypeXbgrBase>;
using Rgb24 = PixTypeHelper<PixTypeRgbBase>;
using Rgb30 = PixTypeHelper<PixTypeRgb30Base>;
using P565 = PixTypeHelper<PixType565Base>;
using P323 = PixTypeHelper<PixType323Base>;
using Rct = PixTypePlanar<PixTypeRctBase>;
using Iyuv = PixType420<PixTypeYuv420Base>;
using Yv12 = PixType420<PixTypeYvu420Base>;
using Yuyv = PixTypeYuyv;

} // namespace vx::sys::pixel::names
