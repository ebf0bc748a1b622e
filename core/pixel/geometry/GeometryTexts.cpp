/*
 * Connects the two geometry enumerations to the shared option reader and writer by handing each a
 * table of texts and its length. Both tables are indexed by enumerator value.
 */
#include "core/pixel/geometry/GeometryTexts.h"

#include "core/sys/text/StringUtils.h"

namespace vx::sys::option {

namespace {
// The order must follow the values 0 to 4 of Side::Enum, as the position is the value.
const char* const sideNames[] = {"None", "Top", "Bottom", "Left", "Right"};

// The enumerator's number as the writer prints it: negative values are large unsigned ones.
std::uint64_t numberOf(std::int32_t value) {
    // Going through 32 bits stops sign extension: -1 becomes 4294967295, not a 64-bit maximum.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value));
}
} // namespace

std::istream& readRotation(std::istream& stream, geometry::Rotation& rotation) {
    readEnum(stream, geometry::rotationTexts.size(), geometry::rotationTexts.data(), rotation);
    return stream;
}

std::ostream& writeRotation(std::ostream& stream, geometry::Rotation rotation) {
    return writeEnum(stream, geometry::rotationTexts.size(), geometry::rotationTexts.data(),
                     numberOf(static_cast<std::int32_t>(rotation)));
}

std::istream& readSide(std::istream& stream, geometry::Side::Enum& side) {
    readEnum(stream, std::size(sideNames), sideNames, side);
    return stream;
}

std::ostream& writeSide(std::ostream& stream, geometry::Side::Enum side) {
    return writeEnum(stream, std::size(sideNames), sideNames, numberOf(side));
}

} // namespace vx::sys::option
