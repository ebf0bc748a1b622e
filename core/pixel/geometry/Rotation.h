#pragma once
// The eight orientations of a surface on its canvas: four turns and four flips.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vx::sys::geometry {

// The value is stored and exchanged as a 32-bit number; values outside 0 to 7 can occur in such
// data and every operation states what it does with them.
enum class Rotation : std::int32_t {
    Rotate0 = 0,          // (x, y)
    Rotate90 = 1,         // (y, -x)
    Rotate180 = 2,        // (-x, -y)
    Rotate270 = 3,        // (-y, x)
    HorizontalFlip = 4,   // (-x, y)
    VerticalFlip = 5,     // (x, -y)
    DiagonalFlipTRBL = 6, // (y, x)
    DiagonalFlipTLBR = 7, // (-y, -x)
};

inline constexpr int rotationCount = 8;

constexpr bool isValidRotation(Rotation r) {
    return static_cast<std::int32_t>(r) >= 0 && static_cast<std::int32_t>(r) < rotationCount;
}

// The inverse of each orientation: 90 and 270 swap, every other one is its own inverse.
inline constexpr std::array<Rotation, rotationCount> inverseRotation = {
    Rotation::Rotate0,          Rotation::Rotate270,        Rotation::Rotate180,
    Rotation::Rotate90,         Rotation::HorizontalFlip,   Rotation::VerticalFlip,
    Rotation::DiagonalFlipTRBL, Rotation::DiagonalFlipTLBR,
};

// The texts by which options read and write an orientation: "0", "90", "180", "270",
// "HorizontalFlip", "VerticalFlip", "DiagonalFlipTRBL", "DiagonalFlipTLBR". Kept as C texts so
// that the enumeration writers of options and events take the table as it is.
inline constexpr std::array<const char*, rotationCount> rotationTexts = {
    "0",
    "90",
    "180",
    "270",
    "HorizontalFlip",
    "VerticalFlip",
    "DiagonalFlipTRBL",
    "DiagonalFlipTLBR",
};

// The text of a valid orientation; an empty view for any other value.
std::string_view rotationText(Rotation r);
// The orientation of exactly that text (case matters), or nothing.
std::optional<Rotation> parseRotation(std::string_view text);

} // namespace vx::sys::geometry
