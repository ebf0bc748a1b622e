#pragma once
// The options that steer a head's compression chain, read from the display director's
// "QualitySettings" group: which tile-group encoders the renderer uses ("VX3Encoder"), one fixed
// coding quality ("VX3FixedQuality") and a list of qualities to cycle through instead of the
// adaptive policies ("VX3CyclingQualities").

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::device {

struct EncoderOptions {
    std::int32_t encoderKind = 0;
    // Negative: none; 0 is a valid fixed quality.
    std::int32_t fixedQuality = -1;
    std::vector<std::uint8_t> cyclingQualities;
};

// A missing child, and a null group, keep the defaults.
EncoderOptions readEncoderOptions(const sys::option::MultiOption* group);

// The text split at commas, each piece read as a decimal integer of which the low 8 bits are
// kept ("10,300,20" gives 10, 44, 20). Blanks around a piece are allowed; a piece that is not a
// decimal number is logged and left out.
std::vector<std::uint8_t> parseCyclingQualities(const std::string& text);

} // namespace vx::nazo::vx3::device
