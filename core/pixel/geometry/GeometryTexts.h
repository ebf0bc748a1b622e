#pragma once
// The option texts of the two geometry enumerations: rotations "0", "90", "180", "270",
// "HorizontalFlip", "VerticalFlip", "DiagonalFlipTRBL", "DiagonalFlipTLBR"; sides "None",
// "Top", "Bottom", "Left", "Right". A value outside a table is written as
// "Unknown Enumerator Value (<number>)".

#include "core/pixel/geometry/Rotation.h"
#include "core/pixel/geometry/Side.h"
#include "core/sys/option/Enum.h"

#include <istream>
#include <ostream>

namespace vx::sys::option {

std::istream& readRotation(std::istream& stream, geometry::Rotation& rotation);
std::ostream& writeRotation(std::ostream& stream, geometry::Rotation rotation);
std::istream& readSide(std::istream& stream, geometry::Side::Enum& side);
std::ostream& writeSide(std::ostream& stream, geometry::Side::Enum side);

template <> struct EnumTexts<geometry::Rotation> {
    static void read(std::istream& stream, geometry::Rotation& value) {
        readRotation(stream, value);
    }
    static void write(std::ostream& stream, geometry::Rotation value) {
        writeRotation(stream, value);
    }
};

template <> struct EnumTexts<geometry::Side::Enum> {
    static void read(std::istream& stream, geometry::Side::Enum& value) { readSide(stream, value); }
    static void write(std::ostream& stream, geometry::Side::Enum value) {
        writeSide(stream, value);
    }
};

} // namespace vx::sys::option
