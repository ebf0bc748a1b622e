/*
 * Works out, per axis, how far the device exceeds the turned mode (a margin) or the mode exceeds
 * the device (a cut), and derives the device and canvas regions from that.
 */
#include "core/viewer/canvas/PlacementRule.h"

#include "core/viewer/blanker/RotationAlgebra.h"

#include <algorithm>

namespace vx::viewer::nazo {

dez::update::CanvasPlacement computePlacement(const PlacementInput& in) {
    const bool swapped = swapsWidthAndHeight(in.rotation);
    // Sizes from outside are clamped at zero so that halving never meets a negative value.
    const std::int32_t dw = std::max(in.deviceWidth, 0);
    const std::int32_t dh = std::max(in.deviceHeight, 0);
    const std::int32_t mw = std::max(in.modeWidth, 0);
    const std::int32_t mh = std::max(in.modeHeight, 0);
    const std::int32_t ow = swapped ? mh : mw;
    const std::int32_t oh = swapped ? mw : mh;
    const std::int32_t gx = std::max(dw - ow, 0);
    const std::int32_t gy = std::max(dh - oh, 0);
    const std::int32_t cx = std::max(ow - dw, 0);
    const std::int32_t cy = std::max(oh - dh, 0);
    // Cuts are measured along the device's axes and turned back to the canvas's here. A 1920 by
    // 1200 mode at Rotate90 on a 1080 by 1920 device gives cx 120, hence ey 120: canvasY moves by
    // 60 and canvasHeight becomes 1080.
    const std::int32_t ex = swapped ? cy : cx;
    const std::int32_t ey = swapped ? cx : cy;
    dez::update::CanvasPlacement placement;
    // Halving rounds down, so a margin of 5 pixels becomes 2 before the picture and 3 after it.
    placement.deviceX = gx / 2;
    placement.deviceY = gy / 2;
    placement.deviceWidth = dw - gx;
    placement.deviceHeight = dh - gy;
    placement.canvasX = in.x + ex / 2;
    placement.canvasY = in.y + ey / 2;
    placement.canvasWidth = mw - ex;
    placement.canvasHeight = mh - ey;
    placement.rotation = static_cast<std::int32_t>(in.rotation);
    return placement;
}

bool isAttachable(const dez::update::CanvasPlacement& p) {
    // A device or mode size of zero ends up here as an empty region.
    return p.canvasWidth >= 1 && p.canvasHeight >= 1 && p.deviceWidth >= 1 && p.deviceHeight >= 1;
}

} // namespace vx::viewer::nazo
