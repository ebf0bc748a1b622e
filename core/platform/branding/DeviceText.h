#pragma once
// The one gate for texts that a device supplies (its firmware text, serial number, string
// descriptors) or that come from per-user settings, before they become part of a registry key
// path or a device property value.

#include <cstddef>
#include <string>

namespace vx::tk::branding {

// The longest text kept: the registry's limit for one key name.
constexpr std::size_t maxDeviceTextLength = 255;

// Printable ASCII is kept; "\" (the key path separator) becomes "_"; control characters, bytes
// above 126 and everything from the first NUL on are dropped; the result is cut to
// maxDeviceTextLength characters.
std::string sanitizedDeviceText(const std::string& text);

} // namespace vx::tk::branding
