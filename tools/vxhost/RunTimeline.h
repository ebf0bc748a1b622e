#pragma once
// What each display did over a streaming run, in time slices: how many frames it showed a second
// and how late they came (present to display), with the moments the adapters were unplugged and
// plugged in again, so that a stall, a burst of latency or a slow replug stands out.

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

namespace vx::host {

// One time slice of one display.
struct TimelineSlice {
    // Frames shown in the slice, per second.
    double framesPerSecond = 0;
    // Present to display of the frames shown in it, in milliseconds; both 0 when none was.
    double medianLatencyMs = 0;
    double worstLatencyMs = 0;
    std::uint32_t frames = 0;
};

struct DisplayTimeline {
    std::uint8_t slot = 0;
    std::vector<TimelineSlice> slices;
};

struct Timeline {
    double sliceSeconds = 0;
    // Seconds from the start of the run.
    std::vector<double> unplugs;
    std::vector<double> replugs;
    // Every display seen, in slot order, each with a slice for the whole run.
    std::vector<DisplayTimeline> displays;
};

class RunTimeline {
public:
    using Clock = std::chrono::steady_clock;

    RunTimeline(Clock::time_point begin, std::chrono::milliseconds slice);

    // A frame of that slot's display was shown at `at`, `latencyMs` after it was presented.
    void noteShown(std::uint8_t slot, Clock::time_point at, double latencyMs);
    void markUnplug(Clock::time_point at);
    // The displays of the adapters plugged in again are open.
    void markReplug(Clock::time_point at);

    // The slices up to `end`; a moment before the start counts as the start.
    Timeline slices(Clock::time_point end) const;

private:
    double secondsOf(Clock::time_point at) const;

    Clock::time_point begin_;
    std::chrono::milliseconds slice_;
    std::vector<double> unplugs_;
    std::vector<double> replugs_;
    // Per slot: when each frame was shown (seconds from the start) and its latency.
    std::map<std::uint8_t, std::vector<std::pair<double, double>>> shown_;
};

} // namespace vx::host
