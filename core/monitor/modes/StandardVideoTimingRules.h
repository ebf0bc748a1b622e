#pragma once
// The two rule lists every output builds its executor from.

#include "core/monitor/modes/VideoTimingRuleExecutor.h"

#include <memory>

namespace vx::sys::rules {

// fallbackVgaRule, defaultModesWhenEmptyRule and reducedBlankingAlternativesRule, each asking
// the given output.
VideoTimingRules standardFilterRules(const std::shared_ptr<const OutputInfoProvider>& provider);
// The eleven generator rules, from the scaled modes to the configured extra modes.
VideoTimingRules standardGeneratorRules();
std::unique_ptr<VideoTimingRuleExecutor>
makeStandardRuleExecutor(const std::shared_ptr<const OutputInfoProvider>& provider);

} // namespace vx::sys::rules
