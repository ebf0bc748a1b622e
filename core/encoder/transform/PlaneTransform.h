#pragma once
// The plane kernel of the planar coder, chosen once when the coder is made.

#include <cstdint>
#include <functional>

namespace vx::nazo::vx3::encoder {

enum class ThirdPassReduction : int {
    Plain = 0,   // the plain pyramid
    Reduced = 1, // quadrant sums quartered before the third pass
};

// (samples of the block's top-left, out[64], stride in samples)
using PlaneTransform = std::function<void(const std::int16_t*, std::int16_t*, int)>;

// The reduced mode has one plain kernel; the plain mode takes the AVX2, SSE2 or plain kernel by
// the processor flags.
PlaneTransform makeThirdPassReduction(ThirdPassReduction mode);

} // namespace vx::nazo::vx3::encoder
