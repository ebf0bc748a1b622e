/*
 * Works on a copy of the name in two steps, so that "A\B" reaches the sanitizer as "A B".
 */
#include "core/entry/director/ConfigurationKey.h"

#include "core/platform/branding/DeviceText.h"

#include <algorithm>

namespace vx::tk::vxm {

std::string configurationKeyText(const std::string& name) {
    std::string spaced = name;
    std::replace(spaced.begin(), spaced.end(), '\\', ' ');
    return branding::sanitizedDeviceText(spaced);
}

} // namespace vx::tk::vxm
