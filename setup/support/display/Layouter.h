#pragma once
// Turns display rectangles that may overlap or float apart into a gapless arrangement: the
// primary display at (0, 0), every other one moved from where it was until it touches an
// already placed one along an edge without overlapping any. Coordinates are desktop pixels, y
// growing downwards; edges and distances are computed in 64 bits, so that no rectangle near the
// ends of the 32-bit range overflows them.
//
// Runs on the caller's thread; holds nothing between calls.

#include "setup/support/display/DisplayRect.h"

#include <cstdint>
#include <vector>

namespace vx::sys::display {

struct LayoutRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t right() const { return x + width; }
    std::int64_t bottom() const { return y + height; }
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// 0 for rectangles that overlap or share an edge; otherwise the gap along the one axis they do
// not overlap on, or the length of the diagonal gap (truncated).
std::int64_t rectDistance(const LayoutRect& a, const LayoutRect& b);

// The side of A that B touches: 3 left, 4 right, 1 top, 2 bottom; 0 for none (a shared corner
// is no touch).
int touchingSide(const LayoutRect& a, const LayoutRect& b);

class Layouter {
public:
    virtual ~Layouter() = default;

    // Writes every display's new position. With allowCoincident a rectangle exactly equal to a
    // placed one counts as fitting.
    void layout(std::vector<IDisplayRect*> rects, bool allowCoincident);

private:
    static void normalise(const std::vector<IDisplayRect*>& rects);
};

} // namespace vx::sys::display
