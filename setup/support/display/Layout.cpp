/*
 * Places display rectangles one after another so that each joins those already placed, staying as
 * near as it can to the position it was given. The first becomes the anchor at the origin, and its
 * given position supplies the offset that moves later ones into the same coordinates. A later
 * rectangle keeps its place if it fits; otherwise it is pushed out of an overlap or pulled towards
 * the others, depending on where it lies relative to their bounding box. The result depends on the
 * order of insertion. Calculations are done in 64 bits and clamped when a position is stored.
 */
#include "setup/support/display/Layout.h"

#include "core/sys/assert/Assert.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace vx::sys::display {

namespace {

// Positions go back into 32-bit fields; a move beyond their range stops at its end.
std::int32_t layoutCoordinate(std::int64_t value) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value < low ? low : value > high ? high : value);
}

DisplayPosition layoutPosition(std::int64_t x, std::int64_t y) {
    return DisplayPosition{layoutCoordinate(x), layoutCoordinate(y)};
}

LayoutRect placedRect(const LayoutEntry& entry) {
    return LayoutRect{entry.placed.x, entry.placed.y, entry.size.width, entry.size.height};
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: one ending
// at 100 and one starting at 100 are neighbours.
bool overlapHorizontally(const LayoutRect& a, const LayoutRect& b) {
    return a.x < b.right() && b.x < a.right();
}

bool overlapVertically(const LayoutRect& a, const LayoutRect& b) {
    return a.y < b.bottom() && b.y < a.bottom();
}

std::int64_t layoutAbs(std::int64_t value) {
    return value < 0 ? -value : value;
}

} // namespace

// A gap is negative where one rectangle reaches past the other's edge. If the two share columns or
// rows, the distance is the gap along the other axis; otherwise it is the straight line between
// the nearest corners, cut to a whole number. With a 100x100 rectangle at 0,0 and another at
// 103,104 the gaps are 3 and 4, so the distance is 5.
std::int64_t rectDistance(const LayoutRect& a, const LayoutRect& b) {
    const std::int64_t gapRight = b.x - a.right();
    const std::int64_t gapLeft = a.x - b.right();
    const std::int64_t gapBelow = b.y - a.bottom();
    const std::int64_t gapAbove = a.y - b.bottom();
    const bool horizontal = gapRight < 0 && gapLeft < 0;
    const bool vertical = gapBelow < 0 && gapAbove < 0;
    if (horizontal && vertical)
        return 0;
    if (horizontal)
        return std::max(gapBelow, gapAbove);
    if (vertical)
        return std::max(gapRight, gapLeft);
    double sum = 0;
    for (const std::int64_t gap : {gapRight, gapLeft, gapBelow, gapAbove}) {
        if (gap > 0)
            sum += static_cast<double>(gap) * static_cast<double>(gap);
    }
    return static_cast<std::int64_t>(std::sqrt(sum));
}

// Tells on which side of a rectangle b rests: 1 above, 2 below, 3 left, 4 right, and 0 for no
// contact. Meeting at a corner alone also gives 0, because the spans along the shared edge must
// overlap.
int touchingSide(const LayoutRect& a, const LayoutRect& b) {
    if (b.right() == a.x)
        return overlapVertically(a, b) ? 3 : 0;
    if (b.x == a.right())
        return overlapVertically(a, b) ? 4 : 0;
    if (b.bottom() == a.y)
        return overlapHorizontally(a, b) ? 1 : 0;
    if (b.y == a.bottom())
        return overlapHorizontally(a, b) ? 2 : 0;
    return 0;
}

Layout::Layout(bool allowCoincident) : Logged("Layout"), allowCoincident_(allowCoincident) {
    placed_.reserve(8);
}

// Keeps the pointer without owning the entry, so the entry must outlive its use by the layout. A
// null entry is asserted and ignored.
void Layout::insert(LayoutEntry* entry) {
    if (entry == nullptr) {
        VX_ASSERT_FAILED("entry != nullptr");
        return;
    }
    if (placed_.empty()) {
        insertFirst(*entry);
    } else {
        insertSubsequent(*entry);
        const LayoutRect r = placedRect(*entry);
        // Moving the left edge widens the box by the same amount, which leaves its right edge in
        // place: a box from 0 to 1920 joined by a rectangle at -1280 starts at -1280 and is 3200
        // wide. The top edge works likewise, and only then are the right and bottom edges
        // extended.
        if (r.x < box_.x) {
            box_.width += box_.x - r.x;
            box_.x = r.x;
        }
        if (r.y < box_.y) {
            box_.height += box_.y - r.y;
            box_.y = r.y;
        }
        if (r.right() - box_.x > box_.width)
            box_.width = r.right() - box_.x;
        if (r.bottom() - box_.y > box_.height)
            box_.height = r.bottom() - box_.y;
    }
    // Added only after placing, or the entry would be tested for overlap against itself.
    placed_.push_back(entry);
}

// The offset is the negated given position: if the first display was given at 1920,0, one given at
// 0,0 is later tried at -1920,0.
void Layout::insertFirst(LayoutEntry& entry) {
    if (anchor_ != nullptr)
        VX_ASSERT_FAILED("anchor == nullptr");
    anchor_ = &entry;
    entry.placed = DisplayPosition{0, 0};
    offsetX_ = -static_cast<std::int64_t>(entry.given.x);
    offsetY_ = -static_cast<std::int64_t>(entry.given.y);
    box_ = LayoutRect{0, 0, entry.size.width, entry.size.height};
}

// The cases are tried from the least disturbing to the most: keep the wanted place, resolve an
// overlap, then close the gap. For the gap, the place relative to the bounding box decides which
// way to move.
void Layout::insertSubsequent(LayoutEntry& entry) {
    const LayoutRect q{entry.given.x + offsetX_, entry.given.y + offsetY_, entry.size.width,
                       entry.size.height};
    if (fits(q)) {
        entry.placed = layoutPosition(q.x, q.y);
        return;
    }
    if (overlapsAny(q)) {
        resolveOverlap(entry, q);
        return;
    }
    const bool right = q.x >= box_.right();
    const bool left = q.right() <= box_.x;
    const bool below = q.y >= box_.bottom();
    const bool above = q.bottom() <= box_.y;
    // With positive widths a rectangle cannot lie beyond both sides of the box, so this checks the
    // sizes and the box itself; the vertical test below does the same for heights.
    if (right && left) {
        describeAssert(entry);
        VX_ASSERT_FAILED("!(right && left)");
    }
    if (below && above) {
        describeAssert(entry);
        VX_ASSERT_FAILED("!(below && above)");
    }
    const bool inColumns = !right && !left;
    const bool inRows = !below && !above;
    // Within the box's span on both axes yet neither touching nor overlapping anything, so it sits
    // in a free area between or beside the placed rectangles.
    if (inColumns && inRows) {
        slideToNearestEdge(entry, q);
    } else if (inColumns) {
        // Without a placed rectangle in its columns there is nothing to rest on; it keeps its
        // row.
        std::int64_t y = q.y;
        // Moves only vertically, to the nearest outer edge in its own columns: over a single
        // 1920x1080 display at the origin, a rectangle wanted at y 1200 comes up to 1080.
        if (below) {
            if (const Extreme bottom = lowestBottom(q.x, q.width))
                y = *bottom;
        } else if (const Extreme top = topmostTop(q.x, q.width)) {
            y = *top - q.height;
        }
        entry.placed = layoutPosition(q.x, y);
    } else if (inRows) {
        std::int64_t x = q.x;
        if (right) {
            if (const Extreme edge = rightmostRight(q.y, q.height))
                x = *edge;
        } else if (const Extreme edge = leftmostLeft(q.y, q.height)) {
            x = *edge - q.width;
        }
        entry.placed = layoutPosition(x, q.y);
    } else {
        // Beyond the box on both axes; bit 0 of the corner code means right and bit 1 means below,
        // so 3 is the lower right.
        snapToCorner(entry, q, (below ? 2 : 0) + (right ? 1 : 0));
    }
}

// A place is good if it shares part of an edge with some placed rectangle and overlaps none. When
// coincident displays are allowed, the exact position and size of a placed one is accepted at
// once, although the two overlap.
bool Layout::fits(const LayoutRect& r) const {
    bool touches = false;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (allowCoincident_ && p == r)
            return true;
        touches = touches || touchingSide(p, r) != 0;
    }
    return touches && !overlapsAny(r);
}

bool Layout::overlapsAny(const LayoutRect& r) const {
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (overlapHorizontally(p, r) && overlapVertically(p, r))
            return true;
    }
    return false;
}

// Looks only at placed rectangles that share columns with the given span, and is empty when there
// are none. Since y grows downwards, the lowest bottom is the largest value. The three searches
// that follow do the same for the other directions.
Layout::Extreme Layout::lowestBottom(std::int64_t x, std::int64_t width) const {
    Extreme result;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (p.x < x + width && x < p.right() && (!result || p.bottom() > *result))
            result = p.bottom();
    }
    return result;
}

Layout::Extreme Layout::topmostTop(std::int64_t x, std::int64_t width) const {
    Extreme result;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (p.x < x + width && x < p.right() && (!result || p.y < *result))
            result = p.y;
    }
    return result;
}

Layout::Extreme Layout::rightmostRight(std::int64_t y, std::int64_t height) const {
    Extreme result;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (p.y < y + height && y < p.bottom() && (!result || p.right() > *result))
            result = p.right();
    }
    return result;
}

Layout::Extreme Layout::leftmostLeft(std::int64_t y, std::int64_t height) const {
    Extreme result;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        if (p.y < y + height && y < p.bottom() && (!result || p.x < *result))
            result = p.x;
    }
    return result;
}

// The smallest signed move along one axis (0 for x, 1 for y) that takes r past everything in its
// rows or columns. With a display from 0 to 1920 and r at 1800, 1280 wide, forward is 120 and
// backward -3080, so the answer is 120; a tie goes forward.
std::int64_t Layout::escapeOffset(int axis, const LayoutRect& r) const {
    if (axis != 0 && axis != 1) {
        VX_ASSERT_FAILED("axis == 0 || axis == 1");
        return 0;
    }
    const Extreme low = axis == 0 ? leftmostLeft(r.y, r.height) : topmostTop(r.x, r.width);
    const Extreme high = axis == 0 ? rightmostRight(r.y, r.height) : lowestBottom(r.x, r.width);
    const std::int64_t position = axis == 0 ? r.x : r.y;
    const std::int64_t length = axis == 0 ? r.width : r.height;
    if (!low || !high)
        return 0;
    const std::int64_t forward = *high - position;
    const std::int64_t backward = *low - length - position;
    return layoutAbs(backward) < layoutAbs(forward) ? backward : forward;
}

// Adds up the edge length r shares with the placed rectangles, which serves as the measure of how
// well a candidate place is joined to the layout.
std::int64_t Layout::touchLength(const LayoutRect& r) const {
    std::int64_t total = 0;
    for (const LayoutEntry* entry : placed_) {
        const LayoutRect p = placedRect(*entry);
        const int side = touchingSide(r, p);
        if (side == 1 || side == 2)
            total += std::min(r.right(), p.right()) - std::max(r.x, p.x);
        else if (side == 3 || side == 4)
            total += std::min(r.bottom(), p.bottom()) - std::max(r.y, p.y);
    }
    return total;
}

// Compares escaping sideways with escaping vertically and prefers the longer shared edge; when the
// lengths differ by less than 10, the shorter move wins. For 1280x1024 at 1800,0 over 1920x1080 at
// the origin, the moves are 120 and -1024 and the shared edges 1024 and 120, so it goes sideways
// to 1920,0.
void Layout::resolveOverlap(LayoutEntry& entry, const LayoutRect& q) {
    const std::int64_t dx = escapeOffset(0, q);
    const std::int64_t dy = escapeOffset(1, q);
    const LayoutRect h{q.x + dx, q.y, q.width, q.height};
    const LayoutRect v{q.x, q.y + dy, q.width, q.height};
    const std::int64_t tH = touchLength(h);
    const std::int64_t tV = touchLength(v);
    const bool close = layoutAbs(tH - tV) < 10;
    const bool horizontal = close ? layoutAbs(dx) <= layoutAbs(dy) : tH >= tV;
    if (horizontal && !overlapsAny(h)) {
        entry.placed = layoutPosition(h.x, h.y);
        return;
    }
    if (!overlapsAny(v)) {
        entry.placed = layoutPosition(v.x, v.y);
        return;
    }
    sideFallback(entry, q);
}

// Chooses the side by comparing the centre with the anchor's, keeps the row and goes beyond the
// outermost edge there. It needs the anchor, which insertFirst has set before any later entry
// arrives.
void Layout::sideFallback(LayoutEntry& entry, const LayoutRect& q) {
    const std::int64_t centre = (2 * q.x + q.width) / 2;
    const std::int64_t anchorCentre =
        (2 * static_cast<std::int64_t>(anchor_->placed.x) + anchor_->size.width) / 2;
    std::int64_t x = q.x;
    if (centre >= anchorCentre) {
        if (const Extreme edge = rightmostRight(q.y, q.height))
            x = *edge;
    } else if (const Extreme edge = leftmostLeft(q.y, q.height)) {
        x = *edge - q.width;
    }
    entry.placed = layoutPosition(x, q.y);
}

// Takes the corner of q that faces the layout and the matching outer corner of each placed
// rectangle, then moves q so that the nearest pair meets. Below and to the right of a 1920x1080
// display at the origin, q at 2000,1200 goes to 1920,1080.
void Layout::snapToCorner(LayoutEntry& entry, const LayoutRect& q, int corner) {
    const bool right = (corner & 1) != 0;
    const bool below = (corner & 2) != 0;
    const std::int64_t cornerX = right ? q.x : q.right();
    const std::int64_t cornerY = below ? q.y : q.bottom();
    const LayoutEntry* best = nullptr;
    double bestDistance = 0;
    std::int64_t bestX = 0;
    std::int64_t bestY = 0;
    for (const LayoutEntry* placed : placed_) {
        const LayoutRect p = placedRect(*placed);
        const std::int64_t x = right ? p.right() : p.x;
        const std::int64_t y = below ? p.bottom() : p.y;
        const double distance =
            std::hypot(static_cast<double>(x - cornerX), static_cast<double>(y - cornerY));
        // The strict comparison lets the rectangle inserted first win when distances are equal.
        if (best == nullptr || distance < bestDistance) {
            best = placed;
            bestDistance = distance;
            bestX = x;
            bestY = y;
        }
    }
    const LayoutRect moved{q.x + (bestX - cornerX), q.y + (bestY - cornerY), q.width, q.height};
    // Stored before the slide, because that changes the entry only when it finds a gap to close.
    entry.placed = layoutPosition(moved.x, moved.y);
    slideToNearestEdge(entry, moved);
}

// Moves r along a single axis by the smallest positive gap to an outermost edge in its rows or
// columns. A gap is positive only if r lies wholly beyond that edge: r at -1400, 1280 wide, with
// the leftmost edge at 0, has a gap of 120 and moves right by it. Returns false, with the entry
// untouched, when there is no such gap.
bool Layout::slideToNearestEdge(LayoutEntry& entry, const LayoutRect& r) {
    const Extreme left = leftmostLeft(r.y, r.height);
    const Extreme right = rightmostRight(r.y, r.height);
    const Extreme top = topmostTop(r.x, r.width);
    const Extreme bottom = lowestBottom(r.x, r.width);
    struct Candidate {
        const Extreme& extreme;
        std::int64_t gap;
        std::int64_t dx;
        std::int64_t dy;
    };
    const std::int64_t toRight = left ? *left - r.x - r.width : 0;
    const std::int64_t toLeft = right ? r.x - *right : 0;
    const std::int64_t down = top ? *top - r.y - r.height : 0;
    const std::int64_t up = bottom ? r.y - *bottom : 0;
    if (left && right && top && bottom && toRight < 0 && toLeft < 0 && down < 0 && up < 0)
        VX_ASSERT_FAILED("a gap to some placed rectangle");
    const Candidate candidates[] = {
        {left, toRight, toRight, 0},
        {right, toLeft, -toLeft, 0},
        {top, down, 0, down},
        {bottom, up, 0, -up},
    };
    const Candidate* chosen = nullptr;
    // Starting at the 32-bit maximum means a gap that large or larger is never chosen; among equal
    // gaps the earlier candidate stays.
    std::int64_t best = std::numeric_limits<std::int32_t>::max();
    for (const Candidate& candidate : candidates) {
        if (candidate.extreme && candidate.gap > 0 && candidate.gap < best) {
            chosen = &candidate;
            best = candidate.gap;
        }
    }
    if (chosen == nullptr)
        return false;
    entry.placed = layoutPosition(r.x + chosen->dx, r.y + chosen->dy);
    return true;
}

void Layout::describeAssert(const LayoutEntry& entry) const {
    std::ostringstream text;
    text << "Layout::insertSubsequent assert's details:\n\tNumber of displays: " << placed_.size()
         << "\n\tInserted display: x=" << entry.placed.x << ", y=" << entry.placed.y
         << ": w=" << entry.size.width << ", h=" << entry.size.height;
    std::size_t index = 0;
    for (const LayoutEntry* placed : placed_) {
        text << "\n\tDisplay " << ++index << ": x=" << placed->placed.x
             << ", y=" << placed->placed.y << ": w=" << placed->size.width
             << ", h=" << placed->size.height;
    }
    VX_LOG(Logger::Error) << text.str();
}

} // namespace vx::sys::display
