#pragma once
// A side of a rectangle, or none: where a new display goes beside the others.

#include <cstdint>

namespace vx::sys::geometry {

struct Side {
    enum Enum : std::int32_t {
        None = 0,
        Top = 1,
        Bottom = 2,
        Left = 3,
        Right = 4,
    };
};

} // namespace vx::sys::geometry
