#include "tools/nazosim/demo/MachineSettings.h"

#include "os/Registry.h"

#include <cstdint>

namespace vx::nazosim {

bool setMachineText(const std::string& keyPath, const std::string& name, const std::string& text) {
    namespace reg = vx::os::registry;
    reg::Key key = nullptr;
    if (reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), keyPath, reg::KeyAllAccess, false,
                       key) != 0)
        return false;
    const std::uint32_t result =
        reg::setValue(key, name, reg::RegSz, text.data(), static_cast<std::uint32_t>(text.size()));
    reg::closeKey(key);
    return result == 0;
}

bool keepLongLog() {
    // 100 MiB, the core's upper bound for its log file: at the soak's pace of about 15 KB of
    // log a second, close to two hours before the file is started again (the previous one kept
    // as its ".old").
    return setMachineText("Software\\Vextrel\\Logger", "filesize", "104857600");
}

} // namespace vx::nazosim
