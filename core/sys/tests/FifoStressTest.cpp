// Producer and consumer threads through the rings, waiting on the rings' flags with short
// time-outs that keep racing the raises. Bounded in count; a lost wake-up shows as a stall,
// which the slice limit turns into a failure instead of a hang.

#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/TaggedValueFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace vx::sys {
namespace {

constexpr int StallSlices = 20000; // 1 ms each

// Waits until ready() holds, in 1 ms slices; false after StallSlices slices without progress.
template <class Ready> bool awaitOn(IWaitable& waitable, Ready ready) {
    for (int slices = 0; !ready(); ++slices) {
        if (slices == StallSlices)
            return false;
        waitable.wait(1000);
    }
    return true;
}

TEST(FifoStress, MillionsOfItemsPassInOrderBetweenTwoThreads) {
    constexpr std::uint32_t count = 2000000;
    auto fifo = std::make_unique<Fifo<std::uint32_t, 1000>>();
    std::atomic<bool> stalled{false};

    std::thread producer([&] {
        FifoWriter<std::uint32_t>& writer = *fifo;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!awaitOn(writer.getNotFullWaitable(), [&] { return !writer.isFull(); })) {
                stalled = true;
                return;
            }
            writer.Add(i);
        }
    });

    std::uint32_t received = 0;
    bool inOrder = true;
    while (received < count && !stalled) {
        if (!awaitOn(fifo->getNotEmptyWaitable(), [&] { return !fifo->isEmpty() || stalled; })) {
            stalled = true;
            break;
        }
        while (!fifo->isEmpty()) {
            inOrder = inOrder && fifo->getFirst() == received;
            fifo->Remove();
            ++received;
        }
    }
    producer.join();
    EXPECT_FALSE(stalled.load());
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, count);
}

TEST(FifoStress, WriterWaitingForEmptyIsWokenByTheReadersLastRemove) {
    constexpr int batches = 20000;
    Fifo<int, 4> fifo;
    std::atomic<bool> stalled{false};
    std::thread reader([&] {
        int taken = 0;
        while (taken < batches * 3 && !stalled) {
            if (!awaitOn(fifo.getNotEmptyWaitable(), [&] { return !fifo.isEmpty() || stalled; }))
                stalled = true;
            while (!fifo.isEmpty()) {
                fifo.Remove();
                ++taken;
            }
        }
    });
    FifoWriter<int>& writer = fifo;
    for (int batch = 0; batch < batches && !stalled; ++batch) {
        for (int i = 0; i < 3; ++i)
            writer.Add(i);
        if (!awaitOn(writer.getEmptyWaitable(), [&] { return writer.isEmpty(); }))
            stalled = true;
    }
    reader.join();
    EXPECT_FALSE(stalled.load());
    EXPECT_TRUE(fifo.isEmpty());
}

// Each side waits only after its test said empty or full, and then for ten seconds, so a wait
// that ends by its time-out is a lost raise (the other side never pauses that long); a ring of
// two makes nearly every operation a transition that the other side is racing to wait for.
TEST(FifoStress, AWaiterThatFoundTheRingEmptyOrFullIsAlwaysWoken) {
    constexpr std::uint32_t count = 100000;
    constexpr std::uint32_t lostRaise = 10000000; // 10 s
    Fifo<std::uint32_t, 2> fifo;
    std::atomic<bool> lost{false};
    std::thread producer([&] {
        FifoWriter<std::uint32_t>& writer = fifo;
        for (std::uint32_t i = 0; i < count && !lost; ++i) {
            // A raise left over from an earlier transition may end a wait early.
            while (writer.isFull()) {
                if (!writer.getNotFullWaitable().wait(lostRaise)) {
                    lost = true;
                    return;
                }
            }
            writer.Add(i);
        }
    });
    std::uint32_t received = 0;
    bool inOrder = true;
    while (received < count && !lost) {
        if (fifo.isEmpty()) {
            if (!fifo.getNotEmptyWaitable().wait(lostRaise))
                lost = true;
            continue;
        }
        inOrder = inOrder && fifo.getFirst() == received;
        fifo.Remove();
        ++received;
    }
    producer.join();
    EXPECT_FALSE(lost.load()) << "a wait outlasted its raise after " << received << " items";
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, count);
}

TEST(TaggedValueFifoStress, ManyWritersOneReaderKeepEachWritersOrder) {
    constexpr int writers = 4;
    constexpr int perWriter = 50000;
    using Item = TaggedValue<std::pair<int, int>, 1>;
    TaggedValueFifo<100> fifo;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i)
                fifo.add(std::make_unique<Item>(std::make_pair(w, i)));
            ++finished;
        });
    }
    int last[writers] = {-1, -1, -1, -1};
    bool inOrder = true;
    long received = 0;
    for (;;) {
        const bool done = finished == writers;
        std::pair<int, int> item;
        while (fifo.take<Item>(item)) {
            inOrder = inOrder && item.second > last[item.first];
            last[item.first] = item.second;
            ++received;
        }
        if (done)
            break;
        fifo.getNotEmptyWaitable().wait(1000);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(inOrder);
    EXPECT_GT(received, 0);
    EXPECT_LE(received, long(writers) * perWriter);
    for (const int l : last)
        EXPECT_LE(l, perWriter - 1);
}

} // namespace
} // namespace vx::sys
