/*
 * Fixes which rules an output runs and in which order. makeStandardRuleExecutor passes both lists
 * to the executor, which chains the filter rules but gives each generator rule the same original
 * timings.
 */
#include "core/monitor/modes/StandardVideoTimingRules.h"

#include "core/monitor/modes/VideoTimingRules.h"

namespace vx::sys::rules {

// Order matters, as each rule works on the previous one's result: reducedBlankingAlternativesRule
// comes last so that it also covers timings the first two supplied for an empty list.
VideoTimingRules standardFilterRules(const std::shared_ptr<const OutputInfoProvider>& provider) {
    return {
        makeOutputDependentRuleWrapper(fallbackVgaRule, provider),
        makeOutputDependentRuleWrapper(defaultModesWhenEmptyRule, provider),
        makeOutputDependentRuleWrapper(reducedBlankingAlternativesRule, provider),
    };
}

VideoTimingRules standardGeneratorRules() {
    return {
        makeOutputIndependentRuleWrapper(scaledModes1680x1050Rule),
        makeOutputIndependentRuleWrapper(scaledModes1920x1200Rule),
        makeOutputIndependentRuleWrapper(uxgaAt60Rule),
        makeOutputIndependentRuleWrapper(qhdAt50Rule),
        makeOutputIndependentRuleWrapper(ultraWideAt50Rule),
        makeOutputIndependentRuleWrapper(uhdAt30Rule),
        makeOutputIndependentRuleWrapper(largeWideModesRule),
        makeOutputIndependentRuleWrapper(replaceInvalidRule),
        makeOutputIndependentRuleWrapper(dropInvalidRule),
        makeOutputIndependentRuleWrapper(uniqueByModeRule),
        makeOutputIndependentRuleWrapper(extraModesRule),
    };
}

std::unique_ptr<VideoTimingRuleExecutor>
makeStandardRuleExecutor(const std::shared_ptr<const OutputInfoProvider>& provider) {
    // Each filter wrapper holds its own shared reference to the provider, which therefore lives at
    // least as long as the executor.
    return std::make_unique<VideoTimingRuleExecutor>(standardFilterRules(provider),
                                                     standardGeneratorRules());
}

} // namespace vx::sys::rules
