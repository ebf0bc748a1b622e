/*
 * Picks one measurement by its rank in a sorted copy, without interpolating.
 */
#include "tools/vxhost/Percentile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vx::host {

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Ten values and share 0.95 give rank 10, so index 9; share 0 gives index 0.
    const auto at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

} // namespace vx::host
