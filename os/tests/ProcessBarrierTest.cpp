// Two threads that each store a flag and then load the other's, one ordering its pair with a
// compiler fence alone and the other with the process-wide barrier: in no round do both loads
// miss the other's store. Without the barrier the processor's store buffer lets both miss.
#include "os/ProcessBarrier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::os {
namespace {

TEST(ProcessBarrier, TheBarrierSideAndTheFencedSideNeverBothMissTheOther) {
    constexpr int rounds = 20000;
    std::atomic<int> light{0};
    std::atomic<int> heavy{0};
    // Both sides start a round together when `round` reaches it, and count themselves done.
    std::atomic<int> round{0};
    std::atomic<int> done{0};
    std::atomic<int> lightSaw{0};
    std::atomic<int> heavySaw{0};
    const auto side = [&](std::atomic<int>& mine, const std::atomic<int>& other,
                          std::atomic<int>& saw, bool barrier) {
        for (int r = 1; r <= rounds; ++r) {
            while (round.load(std::memory_order_acquire) != r) {
            }
            mine.store(r, std::memory_order_relaxed);
            if (barrier)
                flushProcessWriteBuffers();
            else
                std::atomic_signal_fence(std::memory_order_seq_cst);
            saw.store(other.load(std::memory_order_relaxed), std::memory_order_relaxed);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    std::thread fenced(side, std::ref(light), std::cref(heavy), std::ref(lightSaw), false);
    std::thread barrier(side, std::ref(heavy), std::cref(light), std::ref(heavySaw), true);
    int bothMissed = 0;
    for (int r = 1; r <= rounds; ++r) {
        round.store(r, std::memory_order_release);
        while (done.load(std::memory_order_acquire) != 2 * r) {
        }
        if (lightSaw.load(std::memory_order_relaxed) != r &&
            heavySaw.load(std::memory_order_relaxed) != r)
            ++bothMissed;
    }
    fenced.join();
    barrier.join();
    EXPECT_EQ(bothMissed, 0);
}

} // namespace
} // namespace vx::os
