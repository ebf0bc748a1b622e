#pragma once
// Rectangles and points of the imaging layer.

#include <algorithm>
#include <cstdint>
#include <ostream>

namespace vx::sys::geometry {

// {x, y, width, height}: covers columns x to x + width - 1 and rows y to y + height - 1. A width
// or height of 0 or below is an empty rectangle.
template <class T> struct Rect_ {
    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;

    friend bool operator==(const Rect_&, const Rect_&) = default;
};

// Pixel rectangles are four signed 32-bit integers on every platform.
using RectL = Rect_<std::int32_t>;
using RectD = Rect_<double>;

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

inline bool isEmpty(const RectL& r) {
    return r.width <= 0 || r.height <= 0;
}

// The rectangle moved by (dx, dy), its size kept.
inline RectL shifted(const RectL& r, std::int32_t dx, std::int32_t dy) {
    return {r.x + dx, r.y + dy, r.width, r.height};
}

// The part two rectangles share, worked out in 64 bits so that no edge wraps. Where they do not
// overlap (touching edges, an empty one, a width or height of 0 or below) the result is at the
// larger of the two left and top edges with width and height 0, so a caller may test it with
// isEmpty alone.
inline RectL intersect(const RectL& first, const RectL& second) {
    const std::int64_t left = std::max(first.x, second.x);
    const std::int64_t top = std::max(first.y, second.y);
    const std::int64_t right =
        std::min(std::int64_t{first.x} + first.width, std::int64_t{second.x} + second.width);
    const std::int64_t bottom =
        std::min(std::int64_t{first.y} + first.height, std::int64_t{second.y} + second.height);
    if (right <= left || bottom <= top)
        return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

// The smallest rectangle that holds both, each taken by its edges as they stand, an empty one
// (a width or height of 0 or below) too: its left and top edges are the smaller ones, its right
// and bottom edges the larger ones.
inline RectL enclosing(const RectL& first, const RectL& second) {
    const std::int32_t left = std::min(first.x, second.x);
    const std::int32_t top = std::min(first.y, second.y);
    const std::int64_t right =
        std::max(std::int64_t{first.x} + first.width, std::int64_t{second.x} + second.width);
    const std::int64_t bottom =
        std::max(std::int64_t{first.y} + first.height, std::int64_t{second.y} + second.height);
    return {left, top, static_cast<std::int32_t>(right - left),
            static_cast<std::int32_t>(bottom - top)};
}

template <class T> std::ostream& operator<<(std::ostream& out, const Rect_<T>& r) {
    return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

inline std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

} // namespace vx::sys::geometry
