// The device seed a host writes, from arbitrary text: a refused text adds nothing.
#include "os/linux/DeviceSeedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<vx::os::testing::SeedDevice> devices;
    if (!vx::os::linux_backend::parseDeviceSeed(text, devices) && !devices.empty()) {
        std::abort();
    }
    return 0;
}
