// The rings and flags that every controller, engine and event fifo of the core stands on: items
// per second through a Fifo between two threads, and the time from a flag's raise to the wake of
// its waiter, each beside the usual way of doing the same.
#include "core/sys/threads/AutoFlag.h"
#include "core/sys/threads/Fifo.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr std::uint32_t ItemsPerIteration = 1 << 20;
constexpr std::uint32_t Capacity = 1000;

// One producer, one consumer; each side polls while the ring is full or empty, so that both
// runs measure the ring alone (ours also raises its flags on every transition it makes).
void FifoTransfer_ours(benchmark::State& state) {
    auto fifo = std::make_unique<vx::sys::Fifo<std::uint32_t, Capacity>>();
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        std::thread producer([&] {
            for (std::uint32_t i = 0; i < ItemsPerIteration; ++i) {
                while (fifo->isFull())
                    std::this_thread::yield();
                fifo->Add(i);
            }
        });
        for (std::uint32_t received = 0; received < ItemsPerIteration;) {
            if (fifo->isEmpty()) {
                std::this_thread::yield();
                continue;
            }
            checksum += fifo->getFirst();
            fifo->Remove();
            ++received;
        }
        producer.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * ItemsPerIteration);
}
BENCHMARK(FifoTransfer_ours)
    ->Name("FifoTransfer/ours")

    ->Unit(benchmark::kMillisecond);

void FifoTransfer_reference(benchmark::State& state) {
    auto queue = std::make_unique<
        boost::lockfree::spsc_queue<std::uint32_t, boost::lockfree::capacity<Capacity>>>();
    std::uint64_t checksum = 0;
    for (auto _ : state) {
        std::thread producer([&] {
            for (std::uint32_t i = 0; i < ItemsPerIteration; ++i) {
                while (!queue->push(i))
                    std::this_thread::yield();
            }
        });
        for (std::uint32_t received = 0; received < ItemsPerIteration;) {
            std::uint32_t item = 0;
            if (!queue->pop(item)) {
                std::this_thread::yield();
                continue;
            }
            checksum += item;
            ++received;
        }
        producer.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(std::int64_t(state.iterations()) * ItemsPerIteration);
}
BENCHMARK(FifoTransfer_reference)
    ->Name("FifoTransfer/reference")

    ->Unit(benchmark::kMillisecond);

// One iteration is one round trip: two raises, each waking the thread blocked on the flag.
void FlagWake_ours(benchmark::State& state) {
    vx::sys::AutoFlag ping(false);
    vx::sys::AutoFlag pong(false);
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        for (;;) {
            ping.wait(vx::sys::WaitForever);
            if (stop.load())
                return;
            pong.raise();
        }
    });
    for (auto _ : state) {
        ping.raise();
        pong.wait(vx::sys::WaitForever);
    }
    stop = true;
    ping.raise();
    partner.join();
}
BENCHMARK(FlagWake_ours)->Name("FlagWake/ours");

// The same round trip as a mutex and condition-variable ping-pong.
void FlagWake_reference(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable changed;
    bool pingRaised = false;
    bool pongRaised = false;
    bool stop = false;
    std::thread partner([&] {
        std::unique_lock guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return pingRaised || stop; });
            if (stop)
                return;
            pingRaised = false;
            pongRaised = true;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        pingRaised = true;
        changed.notify_all();
        changed.wait(guard, [&] { return pongRaised; });
        pongRaised = false;
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
    partner.join();
}
BENCHMARK(FlagWake_reference)->Name("FlagWake/reference");

} // namespace
