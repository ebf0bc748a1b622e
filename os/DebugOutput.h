#pragma once
// The platform's channel for debugger messages (OutputDebugString). On Linux the text goes to
// the process's standard error, where a developer running the host sees it.

#include <string>

namespace vx::os {

// Writes the text as one piece; it normally ends with a line break.
void writeDebugOutput(const std::string& text);

} // namespace vx::os
