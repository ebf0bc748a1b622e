#pragma once
// The host's video output technology code of a display's output kind.

#include <cstdint>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

// Kinds 1 LVDS, 3 and 7 DVI, 4 HDMI, 5 external and 6 embedded DisplayPort; everything else
// HD15 (0).
std::uint32_t outputTechnologyCode(std::uint32_t outputKind);

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
