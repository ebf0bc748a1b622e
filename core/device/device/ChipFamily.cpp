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

std::uint8_t capabilitiesValue(ChipFamily family) {
    switch (family) {
    case ChipFamily::Pexa:
        return 0;
    case ChipFamily::Tindle:
        return 1;
    case ChipFamily::Korren:
        break;
    }
    return 2;
}

std::optional<ChipFamily> chipFamilyFromPageLayoutKind(std::uint32_t kind) {
    switch (kind) {
    case 0:
        return ChipFamily::Tindle;
    case 1:
        return ChipFamily::Pexa;
    case 2:
        return ChipFamily::Korren;
    default:
        return std::nullopt;
    }
}

std::uint32_t pageLayoutKind(ChipFamily family) {
    switch (family) {
    case ChipFamily::Tindle:
        return 0;
    case ChipFamily::Pexa:
        return 1;
    case ChipFamily::Korren:
        break;
    }
    return 2;
}

std::string chipFamilyName(ChipFamily family) {
    switch (family) {
    case ChipFamily::Pexa:
        return "Pexa";
    case ChipFamily::Tindle:
        return "Tindle";
    case ChipFamily::Korren:
        break;
    }
    return "Korren";
}

} // namespace vx::nazo::vx3::device
