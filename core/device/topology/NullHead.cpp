/*
 * Fills in the null head's fixed layout and mode, const members that only the initializer list can
 * set.
 */
#include "core/device/topology/NullHead.h"

namespace vx::nazo::vx3::device {

NullHead::NullHead(transport::Writer& writer)
    : writer_(writer), layout_(3, 16'777'216, 0, 0),
      currentMode_(sys::VideoTiming(1920, 1080, 60), 24) {}

} // namespace vx::nazo::vx3::device
