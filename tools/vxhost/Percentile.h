#pragma once
// The nearest-rank percentile of a run's measurements, as the host's report and the road
// benchmark give their latencies.

#include <vector>

namespace vx::host {

// The smallest value that at least `share` (0 to 1) of the values do not exceed; 0 for none.
double percentile(std::vector<double> values, double share);

} // namespace vx::host
