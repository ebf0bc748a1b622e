#pragma once
// What a task pool is asked, checked once for every backend.

#include <cstddef>
#include <stdexcept>

namespace vx::os::detail {

inline int checkedConcurrency(int maxConcurrency) {
    if (maxConcurrency < 1)
        throw std::invalid_argument("task pool: a concurrency below 1");
    return maxConcurrency;
}

// Whether a loop over count indices in chunks of chunk has anything to run; a chunk of 0 indices
// is refused whatever the count.
inline bool loopHasWork(std::size_t count, std::size_t chunk) {
    if (chunk == 0)
        throw std::invalid_argument("task pool: a chunk of 0 indices");
    return count != 0;
}

} // namespace vx::os::detail
