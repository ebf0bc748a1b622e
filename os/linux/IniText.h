#pragma once
// The text of an initialisation file, as the Linux backend's profile functions read and change
// it; any text is accepted.

#include <string>

namespace vx::os::linux_backend::ini {

// The value of the key in the section; false when either is missing.
bool findValue(const std::string& text, const std::string& section, const std::string& key,
               std::string& value);

// The text with the key set: its line replaced, or a line added at the end of the section, or
// the section added at the end of the text.
std::string withValue(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& value);

} // namespace vx::os::linux_backend::ini
