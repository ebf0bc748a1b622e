#pragma once
// A few threads, started once and kept, that share out the items of one batch at a time: the
// caller starts a batch and goes on with its own work until it needs the batch finished.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

class BatchWorkers {
public:
    explicit BatchWorkers(int threads);
    // Waits for the batch in flight.
    ~BatchWorkers();
    BatchWorkers(const BatchWorkers&) = delete;
    BatchWorkers& operator=(const BatchWorkers&) = delete;

    // Runs `work` once for each of the items 0 to count - 1, in any order, on any of the threads;
    // returns at once. Waits first for the batch before. `work` must not throw. Start, wait and
    // work() are called by one thread at a time.
    void start(std::size_t count, std::function<void(std::size_t)> work);
    // Returns when every item of the batch started last is done, with what they wrote visible.
    // The caller does items not yet taken itself first: on a busy machine the threads may wake
    // late, and the caller, which waits for them, is running.
    void wait();
    // The processor time the threads spent on batches, every finished batch included.
    std::chrono::nanoseconds work();

private:
    void run();

    std::mutex lock_;
    std::condition_variable started_;
    std::condition_variable finished_;
    std::function<void(std::size_t)> work_;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::uint64_t batch_ = 0;
    int busy_ = 0; // threads not yet through the batch started last
    bool stopping_ = false;
    std::chrono::nanoseconds spent_{0};
    std::vector<std::thread> threads_;
};

} // namespace vx::nazo::vx3::encoder::test
