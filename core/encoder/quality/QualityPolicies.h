#pragma once
// The quality policy each kind of head gets, over the process's clock and the bounds of "Core".

#include "core/encoder/quality/QualityTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

// Heads with a frame store: the utilisation steering over the idle-time policy.
std::unique_ptr<IQualityPolicy> createTindleQualityPolicy();

// Compressed-stream heads: cycles through `cyclingQualities` when the device lists any; else
// the idle-time policy, with the video policy for very large video frames unless the bounds'
// mode is 1.
std::unique_ptr<IQualityPolicy>
createStreamQualityPolicy(const std::vector<std::uint8_t>& cyclingQualities);

// Heads of the null device without a frame store: the idle-time policy alone.
std::unique_ptr<IQualityPolicy> createIdleTimeQualityPolicy();

} // namespace vx::nazo::vx3::encoder
