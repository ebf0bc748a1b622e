// Reads any bytes as the text of either hive. What reads must be written so that it reads back
// to the same text, and what does not read must say at which line.

#include "os/linux/RegistryHiveFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::os::linux_backend::registry;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const HiveId hive : {MachineHive, UsersHive}) {
        RegNode root;
        std::string bootId;
        std::string error;
        if (!parseHive(text, hive, root, bootId, error)) {
            if (error.rfind("line ", 0) != 0)
                std::abort();
            continue;
        }
        const std::string written = formatHive(root, hive, bootId);
        RegNode again;
        std::string bootAgain;
        if (!parseHive(written, hive, again, bootAgain, error) || bootAgain != bootId ||
            formatHive(again, hive, bootAgain) != written)
            std::abort();
    }
    return 0;
}
