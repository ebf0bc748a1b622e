/*
 * Sends text to an attached debugger, up to its first zero character.
 */
#include "os/DebugOutput.h"

#include <windows.h>

namespace vx::os {

void writeDebugOutput(const std::string& text) {
    ::OutputDebugStringA(text.c_str());
}

} // namespace vx::os
