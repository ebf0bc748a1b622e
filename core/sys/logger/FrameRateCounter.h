#pragma once
// The frame-rate line of the update engine: every tenth frame, the average rate of the last ten
// reports as "FPS:<rate with two decimals>", written through an output writer at level INFO.
// Used by the update engine's thread only.

#include "core/sys/logger/OutputWriter.h"
#include "core/sys/time/Clock.h"
#include "core/sys/time/SlidingWindowAverage.h"
#include "core/sys/time/StopWatch.h"
#include "core/sys/time/StopWatchClock.h"

#include <cstdint>
#include <memory>

namespace vx::sys::Logger {

class FrameRateCounter {
public:
    // Counts when the setting "showFPS" is on; the stopwatch starts at once.
    explicit FrameRateCounter(std::unique_ptr<OutputWriter> writer);
    // Counts only when `enabled`.
    FrameRateCounter(std::unique_ptr<OutputWriter> writer, bool enabled,
                     const Clock& clock = StopWatchClock::instance());

    // The Bool option "showFPS" of the group "Core", read from the machine's values only;
    // false when it is not set.
    static bool readShowFps();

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

// The update engine's counter: its lines go to a NullOutputWriter, so they are computed and
// dropped.
std::unique_ptr<FrameRateCounter> createFrameRateCounter();

} // namespace vx::sys::Logger
