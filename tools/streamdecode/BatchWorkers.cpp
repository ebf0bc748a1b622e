#include "tools/streamdecode/BatchWorkers.h"

#include "os/ProcessUsage.h"

namespace vx::nazo::vx3::encoder::test {

BatchWorkers::BatchWorkers(int threads) {
    threads_.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

BatchWorkers::~BatchWorkers() {
    {
        std::unique_lock guard(lock_);
        finished_.wait(guard, [this] { return busy_ == 0; });
        stopping_ = true;
    }
    started_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void BatchWorkers::start(std::size_t count, std::function<void(std::size_t)> work) {
    wait();
    {
        std::unique_lock guard(lock_);
        work_ = std::move(work);
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<int>(threads_.size());
        ++batch_;
    }
    started_.notify_all();
}

void BatchWorkers::wait() {
    // work_ and count_ are the caller's own: only start() sets them.
    for (std::size_t item; (item = next_.fetch_add(1, std::memory_order_relaxed)) < count_;)
        work_(item);
    std::unique_lock guard(lock_);
    finished_.wait(guard, [this] { return busy_ == 0; });
}

std::chrono::nanoseconds BatchWorkers::work() {
    std::lock_guard guard(lock_);
    return spent_;
}

void BatchWorkers::run() {
    std::uint64_t seen = 0;
    std::unique_lock guard(lock_);
    for (;;) {
        started_.wait(guard, [&] { return stopping_ || batch_ != seen; });
        if (stopping_)
            return;
        seen = batch_;
        // Every thread takes part in every batch (busy_ counts them all), so the batch's work
        // and count stay as they are until this thread is back under the lock.
        const std::function<void(std::size_t)>& work = work_;
        const std::size_t count = count_;
        guard.unlock();
        const os::ProcessTimes before = os::currentThreadTimes();
        for (std::size_t item; (item = next_.fetch_add(1, std::memory_order_relaxed)) < count;)
            work(item);
        const os::ProcessTimes after = os::currentThreadTimes();
        guard.lock();
        spent_ += os::processorTimeBetween(before, after);
        if (--busy_ == 0)
            finished_.notify_all();
    }
}

} // namespace vx::nazo::vx3::encoder::test
