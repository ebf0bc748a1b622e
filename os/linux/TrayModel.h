#pragma once
// What the notification-area model holds, for the test hooks.

#include <string>
#include <vector>

namespace vx::os::tray {

// The tips of the icons there are now.
std::vector<std::string> iconTips();

} // namespace vx::os::tray
