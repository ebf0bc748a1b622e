// The task pool on oneTBB: an arena of the pool's concurrency, and loops split by the simple
// partitioner into ranges of at most one chunk.

#include "os/TaskPool.h"
#include "os/common/TaskPoolArguments.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <stdexcept>

namespace vx::os {
namespace {

class TbbTaskPool final : public TaskPool {
public:
    explicit TbbTaskPool(int concurrency) : concurrency_(concurrency), arena_(concurrency) {
        try {
            arena_.initialize();
        } catch (const std::exception& error) {
            throw std::runtime_error(std::string("task arena: ").append(error.what()));
        }
    }

    int maxConcurrency() const override { return concurrency_; }

    void parallelFor(std::size_t count, std::size_t chunk, const TaskRange& body) override {
        if (!detail::loopHasWork(count, chunk))
            return;
        // parallel_for returns, or throws the first exception of a body, only after every task
        // of the loop has ended.
        arena_.execute([&] {
            tbb::parallel_for(
                tbb::blocked_range<std::size_t>(0, count, chunk),
                [&](const tbb::blocked_range<std::size_t>& range) {
                    body(range.begin(), range.end());
                },
                tbb::simple_partitioner());
        });
    }

private:
    int concurrency_;
    tbb::task_arena arena_;
};

} // namespace

std::unique_ptr<TaskPool> createTaskPool(int maxConcurrency) {
    return std::make_unique<TbbTaskPool>(detail::checkedConcurrency(maxConcurrency));
}

} // namespace vx::os
