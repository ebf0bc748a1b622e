/*
 * Decides the order in which rectangles enter a Layout and writes the result back. Positions are
 * first shifted so that the primary lies at the origin, then copied into entries with the primary
 * in front, and the others are sorted by their distance from it. Layout works on pointers to those
 * entries; the placed positions reach the displays only after the last insert.
 */
#include "setup/support/display/Layouter.h"

#include "setup/support/display/Layout.h"

#include <algorithm>
#include <deque>

namespace vx::sys::display {

namespace {

LayoutRect givenRect(const LayoutEntry& entry) {
    return LayoutRect{entry.given.x, entry.given.y, entry.size.width, entry.size.height};
}

// The 64-bit difference can leave the 32-bit range and is then held at its end: 2147483647 with an
// origin of -10 gives 2147483657, stored as 2147483647.
std::int32_t layouterCoordinate(std::int64_t value) {
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

} // namespace

void Layouter::normalise(const std::vector<IDisplayRect*>& rects) {
    DisplayPosition origin;
    for (const IDisplayRect* rect : rects) {
        if (rect->isPrimary()) {
            origin = rect->position();
            break;
        }
    }
    for (IDisplayRect* rect : rects) {
        const DisplayPosition position = rect->position();
        rect->setPosition(DisplayPosition{layouterCoordinate(std::int64_t(position.x) - origin.x),
                                          layouterCoordinate(std::int64_t(position.y) - origin.y)});
    }
}

void Layouter::layout(std::vector<IDisplayRect*> rects, bool allowCoincident) {
    normalise(rects);
    std::deque<LayoutEntry> entries;
    for (IDisplayRect* rect : rects) {
        const DisplaySize size = rect->size();
        const DisplayPosition position = rect->position();
        const LayoutEntry entry{size, position, position, rect};
        if (rect->isPrimary())
            entries.push_front(entry);
        else
            entries.push_back(entry);
    }
    if (entries.empty())
        return;
    std::vector<LayoutEntry*> order;
    for (LayoutEntry& entry : entries)
        order.push_back(&entry);
    // Up to two entries leave at most one behind the primary, so there is nothing to sort. Nearer
    // rectangles go first: with a primary 1920 wide at the origin, one at x 1920 (distance 0)
    // precedes one level with it at x 4000 (distance 2080). Equal distances keep the order of the
    // input.
    if (order.size() > 2) {
        const LayoutRect anchor = givenRect(*order.front());
        std::stable_sort(
            order.begin() + 1, order.end(), [&](const LayoutEntry* a, const LayoutEntry* b) {
                return rectDistance(anchor, givenRect(*a)) < rectDistance(anchor, givenRect(*b));
            });
    }
    Layout arrangement(allowCoincident);
    for (LayoutEntry* entry : order)
        arrangement.insert(entry);
    for (const LayoutEntry& entry : entries)
        entry.display->setPosition(entry.placed);
}

} // namespace vx::sys::display
