// The settings file's reader on any text: reading, writing a key back and reading again.

#include "monitor-tools/tray/settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vx::monitortools::IniFile;
    const std::string text(reinterpret_cast<const char*>(data), size);
    IniFile file = IniFile::parse(text);
    const std::uint32_t before = file.integer("VX_SETTINGS", "AUTO_BRIGHTNESS", 0);
    file.set("VX_SETTINGS", "AUTO_ROTATE", "1");
    const IniFile again = IniFile::parse(file.text());
    if (again.integer("VX_SETTINGS", "AUTO_ROTATE", 0) != 1)
        __builtin_trap();
    (void)before;
    return 0;
}
