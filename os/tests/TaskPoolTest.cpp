// The task pool: every index once, no more ranges at once than its concurrency, and a body's
// exception thrown again only after every range has ended.

#include "os/TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::os {
namespace {

// Runs the pool over different shapes of work and counts the visits to each index, since a plain
// total would let a skipped index hide behind a doubled one.
TEST(TaskPool, CoversEveryIndexOnceInRangesOfAtMostOneChunk) {
    struct Case {
        int concurrency;
        std::size_t count;
        std::size_t chunk;
    };
    // Among these are counts that the chunk does not divide (10 by 3 leaves a remainder of 1), a
    // single index for two threads, and a chunk of 100 for only 5 indices.
    const Case cases[] = {{1, 10, 3},   {2, 1, 1},   {2, 64, 2},
                          {4, 1000, 7}, {8, 5, 100}, {16, 67, 1}};
    for (const Case& c : cases) {
        const auto pool = createTaskPool(c.concurrency);
        EXPECT_EQ(pool->maxConcurrency(), c.concurrency);
        std::vector<std::atomic<int>> hits(c.count);
        std::atomic<bool> tooLong{false};
        pool->parallelFor(c.count, c.chunk, [&](std::size_t first, std::size_t last) {
            // Ranges may run on several threads, so the body just raises an atomic flag, and the
            // expectation is checked after parallelFor has returned. An empty range counts as
            // wrong too.
            if (last <= first || last - first > c.chunk)
                tooLong = true;
            for (std::size_t i = first; i < last; ++i)
                ++hits[i];
        });
        EXPECT_FALSE(tooLong);
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(hits[i].load(), 1) << c.concurrency << " threads, index " << i;
    }
}

TEST(TaskPool, RunsNoMoreRangesAtOnceThanItsConcurrency) {
    for (const int concurrency : {1, 2, 3}) {
        const auto pool = createTaskPool(concurrency);
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        pool->parallelFor(24, 1, [&](std::size_t, std::size_t) {
            const int now = ++running;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange reloads seen: with now at 3 and
            // seen at 1, another thread storing 2 makes the exchange fail, and 3 > 2 tries again;
            // had it stored 3, the loop would end.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps each range alive long enough to overlap with others, so that one too many
            // would be counted.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
        });
        EXPECT_LE(most.load(), concurrency);
        EXPECT_GE(most.load(), 1);
    }
}

TEST(TaskPool, ThrowsTheBodysExceptionOnlyAfterEveryRangeHasEnded) {
    const auto pool = createTaskPool(4);
    int roundsThatSkipped = 0;
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{0};
        std::atomic<int> started{0};
        try {
            pool->parallelFor(200, 1, [&](std::size_t first, std::size_t) {
                ++running;
                ++started;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // Counted down before the throw, so the throwing range does not itself leave
                // running above zero.
                --running;
                if (first == 3)
                    throw std::runtime_error("range 3");
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "range 3");
        }
        // Anything but zero would mean that the exception reached the caller while a body was
        // still running, with references to this round's locals.
        EXPECT_EQ(running.load(), 0);
        if (started.load() < 200)
            ++roundsThatSkipped;
    }
    // Ranges not yet started when the exception came are skipped; a loaded machine may have
    // started all of them first in a round, never in every round.
    EXPECT_GT(roundsThatSkipped, 0);
    // The pool is whole afterwards.
    std::atomic<int> sum{0};
    // The lengths add up to 10 however the indices are split, for instance 3 + 3 + 3 + 1.
    pool->parallelFor(
        10, 3, [&](std::size_t first, std::size_t last) { sum += static_cast<int>(last - first); });
    EXPECT_EQ(sum.load(), 10);
}

TEST(TaskPool, RefusesAChunkOfZeroAndAConcurrencyBelowOne) {
    EXPECT_THROW(createTaskPool(0), std::invalid_argument);
    const auto pool = createTaskPool(2);
    EXPECT_THROW(pool->parallelFor(4, 0, [](std::size_t, std::size_t) {}), std::invalid_argument);
    bool called = false;
    // A count of zero is valid, unlike a chunk of zero: the call returns without running the body.
    pool->parallelFor(0, 1, [&](std::size_t, std::size_t) { called = true; });
    EXPECT_FALSE(called);
}

} // namespace
} // namespace vx::os
