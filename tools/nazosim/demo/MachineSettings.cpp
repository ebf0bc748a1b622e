#include "tools/nazosim/demo/MachineSettings.h"

#include "os/Environment.h"
#include "os/Registry.h"
#include "os/Thread.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>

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

std::string chooseMemoryMachine() {
    std::wstring named;
    std::error_code error;
    if (vx::os::environmentVariable(L"VX_SYSTEM_ROOT", named) ||
        !std::filesystem::is_directory("/dev/shm", error))
        return {};
    const std::string folder =
        "/dev/shm/vextrel-soak-" + std::to_string(vx::os::currentProcessId());
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directories(folder, error) ||
        !vx::os::setEnvironmentVariable(L"VX_SYSTEM_ROOT",
                                        std::wstring(folder.begin(), folder.end()))) {
        std::cerr << "cannot make " << folder
                  << " the machine's folder; the system folder of this user's stays it\n";
        return {};
    }
    return folder;
}

bool keepLongLog() {
    // 100 MiB, the core's upper bound for its log file: at the soak's pace of about 15 KB of
    // log a second, close to two hours before the file is started again (the previous one kept
    // as its ".old").
    return setMachineText("Software\\Vextrel\\Logger", "filesize", "104857600");
}

} // namespace vx::nazosim
