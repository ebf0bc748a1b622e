#pragma once
// Measures one elapsed interval. Belongs to one thread.

#include "core/sys/time/Clock.h"
#include "core/sys/time/StopWatchClock.h"

#include <cstdint>

namespace vx::sys {

class StopWatch {
public:
    // Starts at once when startNow is 1.
    explicit StopWatch(std::int32_t startNow = 0, const Clock& clock = StopWatchClock::instance());

    // Does nothing while running; otherwise clears the accumulated ticks and starts.
    void start();
    // Milliseconds counted so far.
    std::int64_t elapsedMs() const;
    // Restarts a running watch in place (accumulated 0, started now).
    void restart();

    bool isRunning() const { return running_; }
    std::int64_t startTicks() const { return startTicks_; }
    std::int64_t accumulatedTicks() const { return accumulatedTicks_; }

private:
    const Clock& clock_;
    bool running_ = false;
    std::int64_t startTicks_ = 0;
    std::int64_t accumulatedTicks_ = 0;
};

} // namespace vx::sys
