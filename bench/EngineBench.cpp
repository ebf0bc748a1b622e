// A synchronous controller call: the caller puts a command into the engine's ring and waits
// until the engine thread has carried it out. Beside it, the usual hand-made round trip of a
// mutex and two condition variables between the same two threads.
#include "core/sys/engines/CommandInvoker.h"
#include "core/sys/engines/FunctorCommand.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

void SyncCall_ours(benchmark::State& state) {
    vx::sys::CommandInvoker::Controller invoker;
    std::uint64_t calls = 0;
    vx::sys::FunctorCommand command([&calls] { ++calls; });
    for (auto _ : state)
        invoker.invoke(command);
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(SyncCall_ours)->Name("SyncCall/ours")->UseRealTime();

void SyncCall_reference(benchmark::State& state) {
    std::mutex lock;
    std::condition_variable requested;
    std::condition_variable answered;
    bool pending = false;
    bool stop = false;
    std::uint64_t calls = 0;
    std::thread engine([&] {
        std::unique_lock guard(lock);
        while (true) {
            requested.wait(guard, [&] { return pending || stop; });
            if (stop)
                return;
            ++calls;
            pending = false;
            answered.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock guard(lock);
        pending = true;
        requested.notify_one();
        answered.wait(guard, [&] { return !pending; });
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    requested.notify_one();
    engine.join();
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(SyncCall_reference)->Name("SyncCall/reference")->UseRealTime();

} // namespace
