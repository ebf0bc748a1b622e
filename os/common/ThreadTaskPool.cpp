// The task pool on threads of its own: for builds where the platform's task runtime is opaque
// to the thread checker. The workers sleep between loops and join each loop the caller starts.

#include "os/TaskPool.h"
#include "os/common/ChunkedJob.h"
#include "os/common/TaskPoolArguments.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::os {
namespace {

class ThreadTaskPool final : public TaskPool {
public:
    explicit ThreadTaskPool(int concurrency) : concurrency_(concurrency) {
        try {
            // Starts at 1 because the calling thread works too: a concurrency of 4 makes 3
            // workers, and 1 makes none.
            for (int i = 1; i < concurrency; ++i)
                workers_.emplace_back([this] { work(); });
        } catch (const std::exception& error) {
            // The destructor does not run when a constructor throws, and destroying a joinable
            // std::thread ends the program, so the workers already started are joined here.
            stopWorkers();
            throw std::runtime_error(std::string("task pool threads: ").append(error.what()));
        }
    }
    ~ThreadTaskPool() override { stopWorkers(); }

    int maxConcurrency() const override { return concurrency_; }

    void parallelFor(std::size_t count, std::size_t chunk, const TaskRange& body) override {
        if (!detail::loopHasWork(count, chunk))
            return;
        detail::ChunkedJob job(count, chunk, body);
        {
            std::unique_lock<std::mutex> lock(lock_);
            job_ = &job;
            ++generation_;
        }
        wake_.notify_all();
        job.run();
        {
            // No worker may still hold the job when it leaves this frame.
            std::unique_lock<std::mutex> lock(lock_);
            // Withdrawn before the wait, so a worker that wakes late finds no job and sleeps on.
            // Those that already took it are counted in busy_.
            job_ = nullptr;
            idle_.wait(lock, [this] { return busy_ == 0; });
        }
        job.rethrow();
    }

private:
    void work() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            // The generation lets a worker join each loop at most once; otherwise it would take a
            // finished job again while job_ is still set.
            wake_.wait(lock, [&] { return stop_ || (job_ != nullptr && generation_ != seen); });
            if (stop_)
                return;
            seen = generation_;
            detail::ChunkedJob* job = job_;
            // Raised under the same lock that read job_, so parallelFor cannot miss this worker.
            ++busy_;
            lock.unlock();
            job->run();
            lock.lock();
            if (--busy_ == 0)
                idle_.notify_all();
        }
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Set under the lock, so a worker between its check and its sleep cannot miss the
            // wake-up.
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }

    int concurrency_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // Has room for one loop at a time and points into the stack frame of parallelFor.
    detail::ChunkedJob* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int busy_ = 0;
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

} // namespace

std::unique_ptr<TaskPool> createTaskPool(int maxConcurrency) {
    return std::make_unique<ThreadTaskPool>(detail::checkedConcurrency(maxConcurrency));
}

} // namespace vx::os
