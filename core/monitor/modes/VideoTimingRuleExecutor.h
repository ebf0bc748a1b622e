#pragma once

#include "core/monitor/modes/VideoTimingRule.h"

#include <memory>
#include <utility>
#include <vector>

namespace vx::sys {

using VideoTimingRules = std::vector<std::shared_ptr<VideoTimingRule>>;

// Turns a monitor's timings into the two lists an output offers. Immutable; any thread.
class VideoTimingRuleExecutor {
public:
    VideoTimingRuleExecutor(VideoTimingRules filterRules, VideoTimingRules generatorRules)
        : filterRules_(std::move(filterRules)), generatorRules_(std::move(generatorRules)) {}
    virtual ~VideoTimingRuleExecutor() = default;

    // The timings corrected by each filter rule in turn, sorted and unique.
    VideoTimings filter(const MonitorSpecExtractor& monitor, const VideoTimings& timings) const;
    // What every generator rule makes of the same timings, sorted and unique.
    VideoTimings generate(const MonitorSpecExtractor& monitor, const VideoTimings& timings) const;

private:
    VideoTimingRules filterRules_;
    VideoTimingRules generatorRules_;
};

} // namespace vx::sys
