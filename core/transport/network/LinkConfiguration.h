#pragma once
// The limits and timers of the network link, shared by every link of the process.
#include "core/sys/time/Clock.h"

#include <cstdint>

namespace vx::nazo::vx3::transport {

struct LinkConfiguration {
    std::uint32_t maxWindowBlocks = 512;
    std::uint32_t maxOutstandingPackets = 1536;
    std::int64_t resendTimeout = 0;
    std::int64_t mapTimeout = 0;
    std::int32_t packetsPerMap = 64;

    // The standard limits with the timers (10 ms resend, 5 ms map) in the clock's ticks.
    static LinkConfiguration forClock(const sys::Clock& clock);
    // Over the process-wide stop-watch clock, made once.
    static const LinkConfiguration& standard();
};

} // namespace vx::nazo::vx3::transport
