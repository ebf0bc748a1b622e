/*
 * Stores for each name the clock tick at which its pause ends and the length of that pause.
 */
#include "core/device/stack/ConfigurationBackoff.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

std::int64_t ConfigurationBackoff::remainingMs(const std::string& name) const {
    const auto pause = pauses_.find(name);
    if (pause == pauses_.end())
        return 0;
    const std::int64_t left = pause->second.until - clock_.now();
    // A remainder under one millisecond could convert to 0 and read as no pause, so 1 is the
    // least.
    return left <= 0 ? 0 : std::max<std::int64_t>(1, clock_.ticksToMilliseconds(left));
}

std::int64_t ConfigurationBackoff::unanswered(const std::string& name) {
    Pause& pause = pauses_[name];
    // Repeated silences give 2000, 4000, 8000 and so on up to 64000.
    pause.lengthMs =
        pause.lengthMs == 0 ? FirstPauseMs : std::min(pause.lengthMs * 2, LongestPauseMs);
    pause.until = clock_.now() + clock_.millisecondsToTicks(pause.lengthMs);
    return pause.lengthMs;
}

} // namespace vx::nazo::vx3::device
