#pragma once
// Timing-list rules that depend on the running system or check records one by one.

#include "core/monitor/timing/VideoTiming.h"
#include "core/sys/logger/Logged.h"

#include <vector>

namespace vx::sys {

// On Windows Vista and older, removes every timing wider than 3839 active pixels, keeping the
// order of the rest; later systems keep the list as it is.
void filterTimingsForOldWindows(std::vector<VideoTiming>& timings);

// The first record of [first, last) that is not valid, or last. At that record one WARN line
// through the owner names it; records after it are not checked.
template <class Iterator>
Iterator findFirstInvalidTiming(Iterator first, Iterator last, const Logger::Logged& owner) {
    for (; first != last; ++first) {
        const VideoTiming& timing = *first;
        if (timing.isValid())
            continue;
        VX_LOG_AT(owner, Logger::Warn) << "video timing is not valid: " << timing;
        return first;
    }
    return last;
}

} // namespace vx::sys
