/*
 * Measures the frame rate from calls of onFrame. Each report divides the frames counted by the
 * time since the previous report, puts that rate into a sliding window and writes the window's
 * average, so single spikes are smoothed. The setting is read once at construction; a later change
 * does not reach an existing counter.
 */
#include "core/sys/logger/FrameRateCounter.h"

#include "core/sys/logger/Levels.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistExceptions.h"

#include <cstdio>

namespace vx::sys::Logger {

FrameRateCounter::FrameRateCounter(std::unique_ptr<OutputWriter> writer)
    : FrameRateCounter(std::move(writer), readShowFps()) {}

bool FrameRateCounter::readShowFps() {
    try {
        option::RegistryDataStore core("Core", false);
        option::Bool showFps("showFPS", false, "log the frame rate every tenth frame");
        // Set before load, because it decides which stored values the load may use.
        showFps.setMachineOnly(true);
        showFps.load(core);
        return showFps.get();
    } catch (const PersistException& failure) {
        const Logged reader("FrameRateCounter");
        VX_LOG_AT(reader, Warn) << "\"showFPS\" not read: " << failure.what();
        // A settings failure costs only the frame-rate line: it is logged as a warning and the
        // counter stays off.
        return false;
    }
}

std::unique_ptr<FrameRateCounter> createFrameRateCounter() {
    return std::make_unique<FrameRateCounter>(std::make_unique<NullOutputWriter>());
}

FrameRateCounter::FrameRateCounter(std::unique_ptr<OutputWriter> writer, bool enabled,
                                   const Clock& clock)
    : clock_(clock), stopWatch_(1, clock), enabled_(enabled), writer_(std::move(writer)) {}

void FrameRateCounter::onFrame() {
    if (!enabled_)
        return;
    // The tenth call makes the count 10 and reports. The reset comes after report, which still
    // divides by the count: 10 frames in 0.2 s give 50.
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
