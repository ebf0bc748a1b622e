// Every frame's bytes pass through the asynchronous USB writer: producers write into its
// buffers and commit, and the host completes the transfers. Writing through it must cost little
// more than copying the same bytes, both into a host that completes at once and into one with a
// fixed latency per transfer (where the ring of eight buffers hides the latency).
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/async/AsyncWriter.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vx::sys::usb;

// 4 << 20 is 4194304 bytes, exactly 512 requests of 8192. Both copy loops move a full Request each
// turn, so FrameBytes must stay a multiple of Request or the last copy would read past the end of
// the frame.
constexpr std::size_t FrameBytes = 4 << 20;
constexpr std::size_t Request = 8192;

// Members are destroyed in reverse order. The bus is given the address of table.usb, so table is
// declared first and outlives the bus, the device and the handle.
struct Host {
    explicit Host(std::chrono::microseconds latency) {
        vx::host::DeviceScript script = vx::host::adapterScript(0x1234, 0x01AB, u"BENCH");
        script.captureOut = false;
        script.completionDelay = latency;
        device = std::make_unique<vx::host::ScriptedDevice>(std::move(script));
        bus.deviceArrived(device->hostDevice(), &table.usb, createDevice);
        handle = bus.getDevices().front()->open();
    }
    ~Host() {
        // The handle is given up while the device is still on the bus; only then is the removal
        // announced.
        handle.reset();
        bus.deviceRemoved(device->hostDevice());
    }

    vx::host::HostTable table{vx::host::scriptedUsbServices()};
    std::unique_ptr<vx::host::ScriptedDevice> device;
    BusVxid bus;
    std::shared_ptr<Handle> handle;
};

// Built once, at the first call, which both benchmarks make before their timed loop, so the
// filling is not timed. Because 31 is odd, i * 31 runs through all 256 byte values before the
// pattern repeats.
const std::vector<std::uint8_t>& frame() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> filled(FrameBytes);
        for (std::size_t i = 0; i < filled.size(); ++i)
            filled[i] = static_cast<std::uint8_t>(i * 31);
        return filled;
    }();
    return bytes;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FrameBytes));
    // kIsRate divides by the elapsed seconds and kInvert takes the reciprocal, which turns KiB
    // times 1e-9 into nanoseconds per KiB. One frame of 4096 KiB in 1 ms gives 4.096e-6 / 1e-3 =
    // 0.004096, inverted about 244.
    state.counters["ns_per_KiB"] =
        benchmark::Counter(static_cast<double>(state.iterations() * FrameBytes / 1024) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void throughWriter(benchmark::State& state, std::chrono::microseconds latency) {
    Host host(latency);
    AsyncWriter writer(*host.handle, 0x01, createDefaultAsyncTransferWatcherFactory()->create(),
                       511, 0xFFFFFFFF);
    const std::vector<std::uint8_t>& bytes = frame();
    for (auto _ : state) {
        for (std::size_t at = 0; at < bytes.size(); at += Request) {
            void* room = nullptr;
            writer.getBuffer(&room, Request);
            std::memcpy(room, bytes.data() + at, Request);
            writer.commit(room, Request);
        }
        benchmark::DoNotOptimize(writer.flush());
    }
    report(state);
}

// The same bytes copied in the same requests into a ring of eight 72 KiB buffers.
void throughMemcpy(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> ring(8, std::vector<std::uint8_t>(73728));
    const std::vector<std::uint8_t>& bytes = frame();
    for (auto _ : state) {
        std::size_t slot = 0;
        std::size_t fill = 0;
        for (std::size_t at = 0; at < bytes.size(); at += Request) {
            std::memcpy(ring[slot].data() + fill, bytes.data() + at, Request);
            fill += Request;
            // Eight requests fill 65536 bytes, then the next buffer is taken; the last 8 KiB of
            // each buffer stay untouched. The mask wraps slot 7 to 0 and fits only a ring of
            // eight.
            if (fill >= 65536) {
                fill = 0;
                slot = (slot + 1) & 7;
            }
        }
        benchmark::DoNotOptimize(ring[slot].data());
        benchmark::ClobberMemory();
    }
    report(state);
}

void InstantHost_ours(benchmark::State& state) {
    throughWriter(state, std::chrono::microseconds(0));
}
BENCHMARK(InstantHost_ours)->Name("UsbWriterInstantHost/ours")->UseRealTime();

void InstantHost_reference(benchmark::State& state) {
    throughMemcpy(state);
}
BENCHMARK(InstantHost_reference)->Name("UsbWriterInstantHost/reference")->UseRealTime();

// Measured in real time, since time spent waiting for a transfer hardly shows as CPU time. The
// paired reference has no delay at all, so latency that the writer fails to hide widens the gap
// between the two.
void FixedLatencyHost_ours(benchmark::State& state) {
    throughWriter(state, std::chrono::microseconds(250));
}
BENCHMARK(FixedLatencyHost_ours)->Name("UsbWriterFixedLatencyHost/ours")->UseRealTime();

void FixedLatencyHost_reference(benchmark::State& state) {
    throughMemcpy(state);
}
BENCHMARK(FixedLatencyHost_reference)->Name("UsbWriterFixedLatencyHost/reference")->UseRealTime();

} // namespace
