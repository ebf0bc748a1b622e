#pragma once
// Compaction and filtered copies between the update engine's maps.

#include "core/pixel/geometry/DamageCell.h"

#include <cstdint>
#include <functional>

namespace vx::nazo {

// Joins neighbouring equal cells of every row, then neighbouring rows with identical cell chains;
// freed nodes go to the map's spare lists.
void mergeRectangleRuns(sys::CompositionMap& map);

// Paints into the target, with its own value, every cell of the source whose value passes the
// predicate, over the cell's rectangle (position plus the source's origin) shifted by the
// offset; parts outside the target are not painted. An empty predicate throws
// std::bad_function_call.
void copyCellsWhere(sys::DamageMap& target,
                    const std::function<bool(const sys::DamageCell&)>& predicate,
                    const sys::DamageMap& source, std::int32_t offsetX, std::int32_t offsetY);

} // namespace vx::nazo
