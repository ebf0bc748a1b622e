#pragma once
// Operations on the update engine's maps that need nothing but the maps: the building blocks of
// composition and damage.

#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Transform.h"

#include <cstdint>
#include <functional>

namespace vx::dez::update::canvasMaps {

inline bool isSurfaceCell(std::uint8_t value) {
    return value != sys::noSurface;
}

// Paints the runs of pixels equal to the key, of one row of `width` pixels, into the map at
// row y starting at column x. Pixels are XRGB words; the unused top byte is not compared.
void paintKeyRuns(sys::CompositionMap& map, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::uint8_t id, const std::uint32_t* row, std::uint32_t key);

// Every cell of the source whose value passes the predicate is painted with that value into the
// target, shifted by the offset (parts outside the target are left out).
void paintCellsWhere(const sys::CompositionMap& source,
                     const std::function<bool(std::uint8_t)>& predicate,
                     sys::CompositionMap& target, std::int32_t offsetX, std::int32_t offsetY);

// Adds the damage of a surface inside the rectangle (surface coordinates) to the target, mapped
// through the surface-to-canvas transform; the target is merged afterwards.
void addSurfaceDamage(sys::DamageMap& target, const sys::DamageMap& surfaceDamage,
                      const sys::geometry::RectL& rect, const sys::geometry::Transform& toCanvas);

// Records in the target where the pixels come from when the content of the rectangle moves so
// that its top-left corner lands on (toX, toY).
void moveDamage(const sys::DamageMap& source, const sys::geometry::RectL& rect, std::int32_t toX,
                std::int32_t toY, sys::DamageMap& target);

void forEachCell(sys::DamageMap& map,
                 const std::function<void(const sys::geometry::RectL&, sys::DamageCell&)>& visit);

// A moved cell narrower or lower than 8 pixels is redrawn instead.
void demoteSmallMove(const sys::geometry::RectL& rect, sys::DamageCell& value);

// Every cell holding the old id gets the new one; cells are neither split nor merged.
void relabelCells(sys::CompositionMap& map, std::uint8_t oldId, std::uint8_t newId);

} // namespace vx::dez::update::canvasMaps
