#pragma once
// One parallel loop as the thread-pool backends run it: every thread that joins claims the next
// chunk until none is left or a chunk has failed. Lives on the caller's stack; the backend waits
// until every thread has left run() before the caller returns.

#include "os/TaskPool.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>

namespace vx::os::detail {

class ChunkedJob {
public:
    ChunkedJob(std::size_t count, std::size_t chunk, const TaskRange& body)
        : count_(count), chunk_(chunk), chunks_((count + chunk - 1) / chunk), body_(&body) {}

    std::size_t chunks() const { return chunks_; }

    // Runs chunks until none is left; never throws.
    void run() noexcept {
        for (;;) {
            if (failed_.load(std::memory_order_acquire))
                return;
            const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
            if (index >= chunks_)
                return;
            const std::size_t first = index * chunk_;
            const std::size_t last = first + chunk_ < count_ ? first + chunk_ : count_;
            try {
                (*body_)(first, last);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(errorLock_);
                if (!error_)
                    error_ = std::current_exception();
                failed_.store(true, std::memory_order_release);
            }
        }
    }

    // On the calling thread, after every thread has left run().
    void rethrow() {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::size_t count_;
    std::size_t chunk_;
    std::size_t chunks_;
    const TaskRange* body_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex errorLock_;
    std::exception_ptr error_;
};

} // namespace vx::os::detail
