#include "core/entry/desktop/OutputTechnology.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

std::uint32_t outputTechnologyCode(std::uint32_t outputKind) {
    switch (outputKind) {
    case 1:
        return 6; // LVDS
    case 3:
    case 7:
        return 4; // DVI
    case 4:
        return 5; // HDMI
    case 5:
        return 10; // external DisplayPort
    case 6:
        return 11; // embedded DisplayPort
    default:
        return 0; // HD15
    }
}

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
