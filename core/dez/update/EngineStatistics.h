#pragma once
// The 21 published figures of an update engine, under the engine logic's identity.

#include "core/dez/update/EngineStatistic.h"
#include "core/dez/update/SampleWindow.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::dez::update {

struct EngineStatistics {
    explicit EngineStatistics(sys::instrumentation::Instrumented* owner);

    Statistic32 isRunning;
    Statistic32 updateCount;
    Statistic32 syncMode;
    Statistic32 flippingMode;
    Statistic32 updatePending;
    Statistic32 syncPending;
    Statistic32 renderPending;
    Statistic32 refreshPending;
    Statistic32 updates;
    Statistic32 presents;
    Statistic64 pixels;
    Statistic32 syncTime;
    Statistic32 updateTime;
    Statistic32 viewerCount;
    Statistic64 averageFrameTime;
    Statistic32 presentVariance;
    Statistic32 presentOutliers;
    Statistic32 syncVariance;
    Statistic32 syncOutliers;
    Statistic32 abortedFrames;
    Statistic32 instantaneousFps;

    SampleWindow<std::int64_t> frameIntervals;
    SampleWindow<std::uint32_t> presentIntervals;
    SampleWindow<std::uint32_t> syncIntervals;

private:
    // The tests' view of the published names.
    friend struct EngineStatisticsTestAccess;

    // The names in the order of the members, as published.
    std::vector<std::string> names() const;
};

} // namespace vx::dez::update
