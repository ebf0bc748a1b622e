/*
 * Does arithmetic on the eight orientations through a lookup table, treating invalid values as
 * index 0.
 */
#include "core/viewer/blanker/RotationAlgebra.h"

#include <array>
#include <cstdint>

namespace vx::viewer::nazo {

namespace {
// The row is the first orientation, the column the second, and order matters: [1][4] is 7 but
// [4][1] is 6. Row 0 and column 0 are the identity, so an invalid operand leaves the other one
// unchanged.
constexpr std::int32_t composeTable[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 0, 7, 6, 4, 5}, {2, 3, 0, 1, 5, 4, 7, 6},
    {3, 0, 1, 2, 6, 7, 5, 4}, {4, 6, 5, 7, 0, 2, 1, 3}, {5, 7, 4, 6, 2, 0, 3, 1},
    {6, 5, 7, 4, 3, 1, 0, 2}, {7, 4, 6, 5, 1, 3, 2, 0},
};

std::int32_t indexOf(sys::geometry::Rotation r) {
    return sys::geometry::isValidRotation(r) ? static_cast<std::int32_t>(r) : 0;
}
} // namespace

sys::geometry::Rotation compose(sys::geometry::Rotation a, sys::geometry::Rotation b) {
    return static_cast<sys::geometry::Rotation>(composeTable[indexOf(a)][indexOf(b)]);
}

sys::geometry::Rotation inverse(sys::geometry::Rotation r) {
    return sys::geometry::inverseRotation[static_cast<std::size_t>(indexOf(r))];
}

bool swapsWidthAndHeight(sys::geometry::Rotation r) {
    using sys::geometry::Rotation;
    return r == Rotation::Rotate90 || r == Rotation::Rotate270 || r == Rotation::DiagonalFlipTRBL ||
           r == Rotation::DiagonalFlipTLBR;
}

bool changeSwaps(sys::geometry::Rotation from, sys::geometry::Rotation to) {
    // Only the difference counts: Rotate90 to Rotate270 is a half turn and gives false, Rotate0 to
    // Rotate90 gives true.
    return swapsWidthAndHeight(compose(from, inverse(to)));
}

} // namespace vx::viewer::nazo
