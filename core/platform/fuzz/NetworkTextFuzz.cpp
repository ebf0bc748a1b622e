// Texts from settings and device paths: MAC addresses of configured devices and the simulator
// address in a device path.

#include "core/platform/net/NetworkSettings.h"
#include "core/platform/net/SimulatorAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)vx::sys::networking::parseMacAddress(text);
    const std::string host = vx::sys::getSimulatorHost(text);
    if (host.size() > text.size())
        std::abort();
    const int port = vx::sys::getSimulatorPort(0, text);
    if (port < -1 || port > 65535)
        std::abort();
    return 0;
}
