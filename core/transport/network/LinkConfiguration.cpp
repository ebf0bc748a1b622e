/*
 * Turns the link's time-outs into ticks of a given clock, and makes the process-wide set on first
 * use.
 */
#include "core/transport/network/LinkConfiguration.h"

#include "core/sys/time/StopWatchClock.h"

namespace vx::nazo::vx3::transport {

LinkConfiguration LinkConfiguration::forClock(const sys::Clock& clock) {
    LinkConfiguration configuration;
    const std::int64_t ticksPerSecond = clock.secondsToTicks(1.0);
    // Multiplying first keeps precision in the integer division: 1000000 ticks per second give
    // 10000 here and 5000 below.
    configuration.resendTimeout = ticksPerSecond * 10 / 1000;
    configuration.mapTimeout = ticksPerSecond * 5 / 1000;
    return configuration;
}

const LinkConfiguration& LinkConfiguration::standard() {
    static const LinkConfiguration configuration = forClock(sys::StopWatchClock::instance());
    return configuration;
}

} // namespace vx::nazo::vx3::transport
