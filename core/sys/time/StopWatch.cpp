/*
 * Turns two readings of one clock into an interval: start and restart store the first, and
 * elapsedMs takes the second without stopping the watch, so it can be read repeatedly.
 */
#include "core/sys/time/StopWatch.h"

namespace vx::sys {

StopWatch::StopWatch(std::int32_t startNow, const Clock& clock) : clock_(clock) {
    if (startNow == 1)
        start();
}

void StopWatch::start() {
    if (running_)
        return;
    accumulatedTicks_ = 0;
    startTicks_ = clock_.now();
    running_ = true;
}

std::int64_t StopWatch::elapsedMs() const {
    // A watch that was never started gives 0.
    const std::int64_t ticks =
        running_ ? accumulatedTicks_ + clock_.now() - startTicks_ : accumulatedTicks_;
    return clock_.ticksToMilliseconds(ticks);
}

void StopWatch::restart() {
    accumulatedTicks_ = 0;
    startTicks_ = clock_.now();
    running_ = true;
}

} // namespace vx::sys
