#pragma once
// The one way a viewer's or monitor's name becomes the name of a registry key of the stored
// configurations: a backslash (which would nest keys) becomes a space, then the text passes the
// gate for device-supplied texts (no control characters, no NUL, at most one key name long).

#include <string>

namespace vx::tk::vxm {

std::string configurationKeyText(const std::string& name);

} // namespace vx::tk::vxm
