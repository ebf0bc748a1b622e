/*
 * Runs the two rule lists over a monitor's timings, skipping null entries. With no rules, filter
 * still returns the input sorted and unique, while generate returns an empty list.
 */
#include "core/monitor/modes/VideoTimingRuleExecutor.h"

namespace vx::sys {

VideoTimings VideoTimingRuleExecutor::filter(const MonitorSpecExtractor& monitor,
                                             const VideoTimings& timings) const {
    VideoTimings result = timings;
    // Each rule sees what the one before it returned, so reordering the list can change the
    // outcome.
    for (const auto& rule : filterRules_)
        if (rule)
            result = rule->apply(monitor, result);
    VideoTimingList::sortUnique(result);
    return result;
}

VideoTimings VideoTimingRuleExecutor::generate(const MonitorSpecExtractor& monitor,
                                               const VideoTimings& timings) const {
    VideoTimings result;
    for (const auto& rule : generatorRules_) {
        if (!rule)
            continue;
        // Passes the original timings, not result, so no generator rule sees another's additions.
        const VideoTimings generated = rule->apply(monitor, timings);
        result.insert(result.end(), generated.begin(), generated.end());
    }
    VideoTimingList::sortUnique(result);
    return result;
}

} // namespace vx::sys
