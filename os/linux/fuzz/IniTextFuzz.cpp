// The text of an initialisation file another program wrote: looked up, changed, and what was
// written read back.

#include "os/linux/IniText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string value;
    vx::os::linux_backend::ini::findValue(text, "VX_SETTINGS", "AUTO_BRIGHTNESS", value);
    const std::string changed =
        vx::os::linux_backend::ini::withValue(text, "VX_SETTINGS", "AUTO_BRIGHTNESS", "17");
    std::string read;
    if (!vx::os::linux_backend::ini::findValue(changed, "VX_SETTINGS", "AUTO_BRIGHTNESS", read))
        std::abort();
    return 0;
}
