#pragma once
// What the window model holds of the classes registered in the process, for the test hooks.

#include <string>

namespace vx::os::linux_backend {

// Whether the executable's class of that name was registered with its icons.
bool windowClassHasIcons(const std::u16string& className);

} // namespace vx::os::linux_backend
