// The texts of versions and dates that the installer reads from the registry, version resources
// and drivers: parsed as versions and as dates, and written to a log line.

#include "core/sys/text/StringUtils.h"
#include "setup/support/win32/Date.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each pair of bytes is one UTF-16 unit, as registry texts are stored.
    std::wstring text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    vx::sys::PackedVersion version;
    if (vx::sys::parseVersionQuad(text, version)) {
        // What parses writes a text that parses to the same version, unless a 7.9x minor was
        // taken down (which parsing the text again would not repeat below 90).
        vx::sys::PackedVersion again;
        if (!vx::sys::parseVersionQuad(version.text(), again) ||
            (again != version && version.major() != 7))
            std::abort();
    }
    const vx::sys::Date date(text);
    if (date.tm_mon < 0 || date.tm_mon > 11 || date.tm_mday < 1 || date.tm_mday > 31)
        std::abort();
    std::ostringstream line;
    vx::sys::writeWide(line, text);
    return 0;
}
