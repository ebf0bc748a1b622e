#pragma once
// Rectangles and points of the imaging layer.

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

template <class T> std::ostream& operator<<(std::ostream& out, const Rect_<T>& r) {
    return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

inline std::ostream& operator<<(std::ostream& out, const Point& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

} // namespace vx::sys::geometry
