// A compiled resource file beside a program, and the string-table blocks inside it.

#include "os/linux/ResourceFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    for (const auto& entry : vx::os::linux_backend::resfile::parse(file)) {
        if (entry.bytes.size() > size)
            std::abort();
        if (vx::os::linux_backend::resfile::stringBlock(entry.bytes).size() != 16)
            std::abort();
    }
    return 0;
}
