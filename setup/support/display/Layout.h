#pragma once
// The working state of one arrangement: rectangles placed one at a time, the primary first.

#include "core/sys/logger/Logged.h"
#include "setup/support/display/Layouter.h"

#include <optional>
#include <vector>

namespace vx::sys::display {

struct LayoutEntry {
    DisplaySize size;
    DisplayPosition given;
    DisplayPosition placed;
    IDisplayRect* display = nullptr;
};

class Layout : public Logger::Logged {
public:
    explicit Layout(bool allowCoincident);

    void insert(LayoutEntry* entry);

private:
    using Extreme = std::optional<std::int64_t>;

    void insertFirst(LayoutEntry& entry);
    void insertSubsequent(LayoutEntry& entry);
    bool fits(const LayoutRect& r) const;
    bool overlapsAny(const LayoutRect& r) const;
    Extreme lowestBottom(std::int64_t x, std::int64_t width) const;
    Extreme topmostTop(std::int64_t x, std::int64_t width) const;
    Extreme rightmostRight(std::int64_t y, std::int64_t height) const;
    Extreme leftmostLeft(std::int64_t y, std::int64_t height) const;
    // The move along the axis (0 horizontal, 1 vertical) that takes R out of the placed ones.
    std::int64_t escapeOffset(int axis, const LayoutRect& r) const;
    std::int64_t touchLength(const LayoutRect& r) const;
    void resolveOverlap(LayoutEntry& entry, const LayoutRect& q);
    void sideFallback(LayoutEntry& entry, const LayoutRect& q);
    void snapToCorner(LayoutEntry& entry, const LayoutRect& q, int corner);
    bool slideToNearestEdge(LayoutEntry& entry, const LayoutRect& r);
    void describeAssert(const LayoutEntry& entry) const;

    std::vector<LayoutEntry*> placed_;
    LayoutEntry* anchor_ = nullptr;
    LayoutRect box_;
    std::int64_t offsetX_ = 0;
    std::int64_t offsetY_ = 0;
    bool allowCoincident_;
};

} // namespace vx::sys::display
