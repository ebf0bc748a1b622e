#pragma once
// A private pool of worker threads with a fixed maximum concurrency, for loops whose iterations
// run side by side: the calling thread takes part, so a pool of concurrency n runs at most n
// ranges at once, the caller's included.

#include <cstddef>
#include <functional>
#include <memory>

namespace vx::os {

// Called with a half-open range of indices [first, last).
using TaskRange = std::function<void(std::size_t first, std::size_t last)>;

class TaskPool {
public:
    virtual ~TaskPool() = default;

    virtual int maxConcurrency() const = 0;

    // Covers [0, count) with consecutive ranges of at most `chunk` indices and calls the body
    // once per range, on the pool's threads and the calling thread. Returns when every range
    // has ended; the body is never called after the return. When a body throws, ranges not yet
    // started are skipped and the first exception is thrown again on the calling thread once
    // every running range has ended. A count of 0 returns at once; a chunk of 0 throws
    // std::invalid_argument. Called by one thread at a time.
    virtual void parallelFor(std::size_t count, std::size_t chunk, const TaskRange& body) = 0;
};

// A pool of the given concurrency (at least 1). Throws std::runtime_error when the platform
// cannot make it.
std::unique_ptr<TaskPool> createTaskPool(int maxConcurrency);

} // namespace vx::os
