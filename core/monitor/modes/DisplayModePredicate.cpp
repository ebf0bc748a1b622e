/*
 * Sorts the list once at construction, so that each membership test can be a binary search in the
 * same order.
 */
#include "core/monitor/modes/DisplayModePredicate.h"

#include <algorithm>
#include <utility>

namespace vx::sys {

IsInListPredicate::IsInListPredicate(DisplayModes list) : modes_(std::move(list)) {
    DisplayModeList::sortUnique(modes_);
}

bool IsInListPredicate::test(const DisplayMode& mode) const {
    return std::binary_search(modes_.begin(), modes_.end(), mode);
}

} // namespace vx::sys
