/*
 * Translates the family byte case by case, not by a cast, so reordering the enumerators cannot
 * change what a byte means.
 */
#include "core/device/device/ChipFamily.h"

namespace vx::nazo::vx3::device {

std::optional<ChipFamily> chipFamilyFromCapabilities(std::uint8_t value) {
    switch (value) {
    case 0:
        return ChipFamily::Pexa;
    case 1:
        return ChipFamily::Tindle;
    case 2:
        return ChipFamily::Korren;
    default:
        return std::nullopt;
    }
}

} // namespace vx::nazo::vx3::device
