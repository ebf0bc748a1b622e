/*
 * Finds a port for a test peer by trying to open a stream on one candidate after another.
 */
#include "core/legacy/tests/network/FreeUdpPort.h"

#include "core/sys/errors/Exceptions.h"

#include <chrono>
#include <stdexcept>
#include <string>

namespace vx::nazo::test {

UdpOnFreePort openUdpOnFreePort(std::uint16_t first, int step, const char* owner) {
    const auto base = std::chrono::steady_clock::now().time_since_epoch().count() / 1000;
    for (int attempt = 0; attempt < 50; ++attempt) {
        // With first 21500, step 6007 and a clock remainder of 37000, the tries are 58500, then
        // 26507.
        const auto port = static_cast<std::uint16_t>(first + (base + attempt * step) % 38000);
        try {
            return {sys::UDPBlockStream::create(nullptr, port, false, 65536, 65536), port};
        } catch (const sys::SystemError&) {
            // taken: try another
        }
    }
    throw std::runtime_error(std::string("no free UDP port for ") + owner);
}

} // namespace vx::nazo::test
