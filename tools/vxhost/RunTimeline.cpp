/*
 * Collects shown frames and plug events as seconds from the start of the run, then slices() sorts
 * each display's frames into equal time slices and works out rate and latency. It takes no lock,
 * so callers on several threads must take turns.
 */
#include "tools/vxhost/RunTimeline.h"

#include <algorithm>
#include <cmath>

namespace vx::host {

// At least 1 ms, so the divisions by the slice length in slices() never divide by zero.
RunTimeline::RunTimeline(Clock::time_point begin, std::chrono::milliseconds slice)
    : begin_(begin), slice_(std::max(slice, std::chrono::milliseconds(1))) {}

double RunTimeline::secondsOf(Clock::time_point at) const {
    return std::max(0.0, std::chrono::duration<double>(at - begin_).count());
}

void RunTimeline::noteShown(std::uint8_t slot, Clock::time_point at, double latencyMs) {
    shown_[slot].emplace_back(secondsOf(at), latencyMs);
}

void RunTimeline::markUnplug(Clock::time_point at) {
    unplugs_.push_back(secondsOf(at));
}

void RunTimeline::markReplug(Clock::time_point at) {
    replugs_.push_back(secondsOf(at));
}

Timeline RunTimeline::slices(Clock::time_point end) const {
    Timeline timeline;
    timeline.sliceSeconds = std::chrono::duration<double>(slice_).count();
    timeline.unplugs = unplugs_;
    timeline.replugs = replugs_;
    // A frame shown after end extends the run, so it still gets a slice of its own time.
    double last = secondsOf(end);
    for (const auto& [slot, frames] : shown_)
        for (const auto& [at, latency] : frames)
            last = std::max(last, at);
    // A run of 2.5 s in 1 s slices gives 3 slices; a run of length 0 still gives 1.
    const auto count =
        std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(last / timeline.sliceSeconds)));
    for (const auto& [slot, frames] : shown_) {
        std::vector<std::vector<double>> latencies(count);
        // A frame at exactly 3.0 s in a 3 s run divides to slice 3, which does not exist, so it is
        // put in slice 2, the last.
        for (const auto& [at, latency] : frames)
            latencies[std::min(count - 1, static_cast<std::size_t>(at / timeline.sliceSeconds))]
                .push_back(latency);
        DisplayTimeline display;
        display.slot = slot;
        for (std::vector<double>& inSlice : latencies) {
            TimelineSlice slice;
            slice.frames = static_cast<std::uint32_t>(inSlice.size());
            slice.framesPerSecond = static_cast<double>(inSlice.size()) / timeline.sliceSeconds;
            if (!inSlice.empty()) {
                std::sort(inSlice.begin(), inSlice.end());
                // The lower middle for an even number: of 4 values, index 1.
                slice.medianLatencyMs = inSlice[(inSlice.size() - 1) / 2];
                slice.worstLatencyMs = inSlice.back();
            }
            display.slices.push_back(slice);
        }
        timeline.displays.push_back(std::move(display));
    }
    return timeline;
}

} // namespace vx::host
