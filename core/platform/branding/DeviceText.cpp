/*
 * Filters a text in one pass over its bytes; the length limit counts the characters kept, so
 * dropped bytes use up none of it.
 */
#include "core/platform/branding/DeviceText.h"

namespace vx::tk::branding {

std::string sanitizedDeviceText(const std::string& text) {
    std::string clean;
    for (const char c : text) {
        if (c == '\0' || clean.size() == maxDeviceTextLength) {
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            continue;
        }
        clean.push_back(c == '\\' ? '_' : c);
    }
    return clean;
}

} // namespace vx::tk::branding
