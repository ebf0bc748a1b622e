#pragma once
// The platform's message text of a Win32 error number.

#include <cstdint>
#include <optional>
#include <string>

namespace vx::os {

// The system message table's text for the code in the default language, inserts ignored and
// line breaks dropped, at most 1000 characters; nothing when the platform has no text.
std::optional<std::wstring> systemErrorText(std::uint32_t code);

} // namespace vx::os
