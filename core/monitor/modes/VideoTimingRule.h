/*
 * Gives rule functions of two signatures one virtual interface, so that an executor can keep them
 * in a single list and call apply without knowing which kind it holds. The wrappers only forward:
 * one passes the monitor and timings straight on, the other inserts the output's info provider
 * between them. The make functions build the wrappers and return them as shared base pointers.
 */
#pragma once
// A rule turns a monitor's timings into another list; rules are plain functions wrapped as
// objects, some of which ask the output about itself.

#include "core/monitor/edid/MonitorSpecExtractor.h"
#include "core/monitor/modes/OutputInfoProvider.h"
#include "core/monitor/timing/VideoTiming.h"

#include <functional>
#include <memory>
#include <utility>

namespace vx::sys {

class VideoTimingRule {
public:
    virtual VideoTimings apply(const MonitorSpecExtractor& monitor,
                               const VideoTimings& timings) const = 0;
    virtual ~VideoTimingRule() = default;
};

namespace rules {

using OutputIndependentRule =
    std::function<VideoTimings(const MonitorSpecExtractor&, const VideoTimings&)>;
using OutputDependentRule = std::function<VideoTimings(
    const MonitorSpecExtractor&, const OutputInfoProvider&, const VideoTimings&)>;

class OutputIndependentRuleWrapper : public VideoTimingRule {
public:
    // The function must not be empty, because calling an empty std::function throws
    // std::bad_function_call from apply.
    explicit OutputIndependentRuleWrapper(OutputIndependentRule rule) : rule_(std::move(rule)) {}

    VideoTimings apply(const MonitorSpecExtractor& monitor,
                       const VideoTimings& timings) const override {
        return rule_(monitor, timings);
    }

private:
    OutputIndependentRule rule_;
};

class OutputDependentRuleWrapper : public VideoTimingRule {
public:
    OutputDependentRuleWrapper(OutputDependentRule rule,
                               std::shared_ptr<const OutputInfoProvider> provider)
        : rule_(std::move(rule)), provider_(std::move(provider)) {}

    VideoTimings apply(const MonitorSpecExtractor& monitor,
                       const VideoTimings& timings) const override {
        // The provider is dereferenced without a check, so the wrapper must be built with a
        // non-null one.
        return rule_(monitor, *provider_, timings);
    }

private:
    OutputDependentRule rule_;
    // Shared, so the provider stays alive while the rule does, whatever the creator does with its
    // own reference.
    std::shared_ptr<const OutputInfoProvider> provider_;
};

inline std::shared_ptr<VideoTimingRule>
makeOutputIndependentRuleWrapper(OutputIndependentRule rule) {
    return std::make_shared<OutputIndependentRuleWrapper>(std::move(rule));
}

inline std::shared_ptr<VideoTimingRule>
makeOutputDependentRuleWrapper(OutputDependentRule rule,
                               std::shared_ptr<const OutputInfoProvider> provider) {
    return std::make_shared<OutputDependentRuleWrapper>(std::move(rule), std::move(provider));
}

} // namespace rules

} // namespace vx::sys
