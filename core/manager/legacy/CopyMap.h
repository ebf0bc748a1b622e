#pragma once
// What the page being drawn of a first-generation device needs to show the current frame, per
// window area: nothing (value 0), a copy of content already on the device (value 1: the content
// at (x, y) is that at (x - dx, y - dy) of the source page), or a draw from the surface (value
// 2). The source page of a copy is the shown page with two or more pages, the draw page itself
// with one, where {1, 0, 0} means the content is already right. In window coordinates; owned and
// used by one device window on its dispatcher thread.

#include "core/manager/legacy/DeviceDraw.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/geometry/Transform.h"

#include <cstdint>

namespace vx::sys {
class Surface;
}

namespace vx::nazo {

class DeviceDraw;

using CopyCell = sys::DamageCell;
using CopyRectMap = sys::DamageMap;

class CopyMap {
public:
    // Below this many pixels recorded as copies a single-page device draws moved content from
    // the surface instead of copying it on the device.
    static constexpr std::int64_t CopyThreshold = 5000;

    CopyMap(const sys::geometry::RectL& bounds, const CopyCell& value);

    const CopyRectMap& map() const { return current_; }
    CopyRectMap& map() { return current_; }

    void resetDamaged(std::int32_t width, std::int32_t height);
    void resetUnchanged();
    // After a page flip: what was drawn or copied onto the page now shown must be copied, at the
    // same place, onto the page now drawn; page-to-page copies are now on both.
    void advancePage();
    // Folds a damage map (canvas coordinates) in: `previous` is the window's canvas rectangle at
    // the previous frame, `offset` minus its origin.
    void applyDamage(const sys::DamageMap& damage, const sys::geometry::RectL& previous,
                     DrawPoint offset);
    // Records that the content of the source rectangle now shows at the point; parts whose
    // source lies outside the map are drawn. Throws the text "bad op in addCopyRect" for a
    // source cell value outside 0 to 2.
    void addCopyRect(const sys::geometry::RectL& source, DrawPoint destination);
    // The canvas rectangle's origin moved by the shift: clean areas become copies, areas that
    // come into view are drawn, and the copied-area count starts again.
    void shiftOrigin(DrawPoint shift);

    // Carry the map out within the rectangle (window coordinates), mapped to the device by the
    // transform.
    void drawDoubleBuffered(DeviceDraw& device, const sys::geometry::Transform& transform,
                            const sys::geometry::RectL& rect, const sys::Surface& surface,
                            std::uint32_t quality);
    void drawSingleBuffered(DeviceDraw& device, const sys::geometry::Transform& transform,
                            const sys::geometry::RectL& rect, const sys::Surface& surface,
                            std::uint32_t quality);

private:
    // The tests' view of its state.
    friend struct CopyMapTestAccess;

    void copyPasses(DeviceDraw& device, const sys::geometry::Transform& transform,
                    const sys::geometry::RectL& rect);

    CopyRectMap current_;
    std::int64_t copiedArea_ = 0;
    CopyRectMap scratch_;
};

} // namespace vx::nazo
