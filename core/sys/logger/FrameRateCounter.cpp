#include "core/sys/logger/FrameRateCounter.h"

#include "core/sys/logger/Levels.h"

#include <cstdio>

namespace vx::sys::Logger {

FrameRateCounter::FrameRateCounter(std::unique_ptr<OutputWriter> writer, bool enabled,
                                   const Clock& clock)
    : clock_(clock), stopWatch_(1, clock), enabled_(enabled), writer_(std::move(writer)) {}

void FrameRateCounter::onFrame() {
    if (!enabled_)
        return;
    if (++frames_ > 9) {
        report();
        frames_ = 0;
    }
}

void FrameRateCounter::report() {
    const std::int64_t elapsed =
        stopWatch_.accumulatedTicks() + clock_.now() - stopWatch_.startTicks();
    stopWatch_.restart();
    const double seconds = clock_.ticksToSeconds(elapsed);
    const auto rate = static_cast<float>(static_cast<double>(frames_) / seconds);
    window_.add(rate);
    char text[64];
    std::snprintf(text, sizeof text, "FPS:%.2f", static_cast<double>(window_.average()));
    writer_->write(text, Info);
}

} // namespace vx::sys::Logger
