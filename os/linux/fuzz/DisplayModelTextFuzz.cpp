// The display model's state file, which anything may have written: whatever parses is written
// again and reads back as the same state.

#include "os/linux/DisplayModel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::os::linux_backend;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = formatDisplayModel(parseDisplayModel(text));
    if (formatDisplayModel(parseDisplayModel(once)) != once)
        std::abort();
    return 0;
}
