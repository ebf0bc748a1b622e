/*
 * Turns a text the core product keeps into a 32-bit number by hand and compares it with the one
 * state that counts as pending; each call reads the text afresh.
 */
#include "setup/app/products/FirstConnectState.h"

#include "setup/app/products/CoreRegistry.h"
#include "setup/app/run/SetupConstants.h"

#include <cwctype>

namespace vx::tk::installer {

std::uint32_t readFirstConnectState() {
    std::wstring text;
    if (readCoreValue(app::setupInstall::constants::FirstConnectValueName, text) != 0)
        return 0;
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    std::uint64_t number = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) {
        number = number * 10 + static_cast<std::uint64_t>(text[at] - L'0');
        // Checked after each digit, so the 64-bit number cannot overflow however long the text is:
        // 4294967296 gives 0, not a wrapped value.
        if (number > 0xFFFFFFFFull)
            return 0;
        digits = true;
    }
    return digits ? static_cast<std::uint32_t>(number) : 0;
}

bool isFirstConnectPending() {
    return readFirstConnectState() == 2;
}

} // namespace vx::tk::installer
