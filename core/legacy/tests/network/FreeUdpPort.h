#pragma once
// The UDP block stream of a test peer, on a port that no other test holds at that moment.

#include "core/platform/net/UDPBlockStream.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::test {

struct UdpOnFreePort {
    std::unique_ptr<sys::UDPBlockStream> stream;
    std::uint16_t port = 0;
};

// Tries up to 50 ports from first + a value of the clock on, `step` apart within 38,000 ports,
// so that test programs run side by side seldom try the same ones; throws std::runtime_error
// naming `owner` when every one was taken.
UdpOnFreePort openUdpOnFreePort(std::uint16_t first, int step, const char* owner);

} // namespace vx::nazo::test
