#pragma once
// The built-in default modes, and choosing one mode of a list for a wanted mode.

#include "core/monitor/modes/DisplayMode.h"

#include <cstdint>

namespace vx::sys {

// Only the low four bits count; 4 to 15 act as AtLeast.
enum SelectionPolicy : std::int32_t {
    AtLeast = 0,
    // All but the modes strictly larger in both dimensions and those strictly smaller in both.
    Crossing = 1,
    AtMost = 2,
    SameSize = 3,
};

// 19 modes at 16 bits per pixel, in their (unsorted) built-in order; a fresh copy per call.
DisplayModes defaultDisplayModes();

// The modes of at least 16 bits per pixel whose depth and refresh equal the reference's (0 in
// the reference matches any), sorted, that pass the policy for the reference's size.
DisplayModes filterModes(const DisplayModes& list, const DisplayMode& reference,
                         std::int32_t policy);

// The mode of the list that best fits the wanted one: candidates at least as large as the lower
// bound (when it is not all zero), a target size by the policy, then the highest depth and
// refresh of that size that match the wanted ones, relaxing depth 32 to 24, then any refresh,
// then any depth; the last mode of the list when nothing fits. An empty list is a caller's error:
// it is reported and ErrorCodeException code 3 is thrown.
DisplayMode selectDisplayMode(const DisplayModes& list, const DisplayMode& wanted,
                              std::int32_t policy, const DisplayMode& lowerBound);

} // namespace vx::sys
