#pragma once
// The pause before an adapter that left its configuration request unanswered is asked again.
// Each silence doubles the pause, from FirstPauseMs up to LongestPauseMs, so that a silent
// adapter costs the device manager's thread one reply wait per pause instead of one per tick.
// An answer, or the name leaving, ends it. One thread at a time (the device manager's).

#include "core/sys/time/Clock.h"

#include <cstdint>
#include <map>
#include <string>

namespace vx::nazo::vx3::device {

class ConfigurationBackoff {
public:
    static constexpr std::int32_t FirstPauseMs = 2000;
    static constexpr std::int32_t LongestPauseMs = 64000;

    // The clock outlives this object.
    explicit ConfigurationBackoff(const sys::Clock& clock) : clock_(clock) {}

    // Milliseconds until the name's adapter may be asked again; 0 when it may be asked now.
    std::int64_t remainingMs(const std::string& name) const;
    // The name's adapter did not answer: its pause starts now. The pause, in milliseconds.
    std::int64_t unanswered(const std::string& name);
    // The adapter answered or left: it is asked at once the next time.
    void forget(const std::string& name) { pauses_.erase(name); }

private:
    struct Pause {
        std::int64_t until = 0;
        std::int32_t lengthMs = 0;
    };

    const sys::Clock& clock_;
    std::map<std::string, Pause> pauses_;
};

} // namespace vx::nazo::vx3::device
