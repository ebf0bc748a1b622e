#pragma once
// The frame-rate line of the update engine: every tenth frame, the average rate of the last ten
// reports as "FPS:<rate with two decimals>", written through an output writer at level INFO.
// Used by the update engine's thread only.

#include "core/encoder/SlidingWindowAverage.h"
#include "core/sys/Clock.h"
#include "core/sys/StopWatch.h"
#include "core/sys/StopWatchClock.h"
#include "core/sys/logger/OutputWriter.h"

#include <cstdint>
#include <memory>

namespace vx::sys::Logger {

class FrameRateCounter {
public:
    // Counts only when `enabled`; the stopwatch starts at once.
    FrameRateCounter(std::unique_ptr<OutputWriter> writer, bool enabled,
                     const Clock& clock = StopWatchClock::instance());

    // Called once per frame.
    void onFrame();

    bool enabled() const { return enabled_; }

private:
    void report();

    const Clock& clock_;
    nazo::SlidingWindowAverage<float, 10> window_;
    std::int32_t frames_ = 0;
    StopWatch stopWatch_;
    bool enabled_;
    std::unique_ptr<OutputWriter> writer_;
};

} // namespace vx::sys::Logger
