// Every encoded block passes through the direct USB output stream: atoms gathered in protocol
// buffers are packed into DATA packets straight in the asynchronous writer's transfer buffers.
// Packing must cost little more than copying the same bytes (goal: 0.9 of memcpy's rate), into a
// host that completes every transfer at once.
#include "core/platform/usb/BusVxid.h"
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/platform/usb/async/AsyncWriter.h"
#include "core/transport/DirectUsbOutStream.h"
#include "core/transport/Packet.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostTable.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vx::nazo::vx3::transport;

constexpr std::size_t FrameBytes = 4 << 20;
constexpr std::uint16_t AtomData = 1998; // two atoms per 4064-byte packet

struct InstantHost {
    InstantHost() {
        vx::host::DeviceScript script = vx::host::adapterScript(0x1234, 0x01AB, u"BENCH");
        script.captureOut = false;
        device = std::make_unique<vx::host::ScriptedDevice>(std::move(script));
        bus.deviceArrived(device->hostDevice(), &table.usb, vx::sys::usb::createDevice);
        handle = bus.getDevices().front()->open();
    }
    ~InstantHost() {
        handle.reset();
        bus.deviceRemoved(device->hostDevice());
    }

    vx::host::HostTable table{vx::host::scriptedUsbServices()};
    std::unique_ptr<vx::host::ScriptedDevice> device;
    vx::sys::usb::BusVxid bus;
    std::shared_ptr<vx::sys::usb::Handle> handle;
};

// A frame's worth of atoms, as the writers lay them into protocol buffers.
const std::vector<std::uint8_t>& atoms() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> filled;
        while (filled.size() + 2 + AtomData <= 65536 - 2 - AtomData) {
            filled.push_back(static_cast<std::uint8_t>(AtomData & 0xFF));
            filled.push_back(static_cast<std::uint8_t>(AtomData >> 8));
            for (std::uint16_t i = 0; i < AtomData; ++i)
                filled.push_back(static_cast<std::uint8_t>(i * 31));
        }
        return filled;
    }();
    return bytes;
}

std::int64_t buffersPerFrame() {
    return static_cast<std::int64_t>(FrameBytes / atoms().size());
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * buffersPerFrame() *
                            static_cast<std::int64_t>(atoms().size()));
}

void ThroughStream_ours(benchmark::State& state) {
    InstantHost host;
    vx::sys::usb::AsyncWriter writer(
        *host.handle, 0x01, vx::sys::usb::createDefaultAsyncTransferWatcherFactory()->create(), 511,
        0xFFFFFFFF);
    DirectUsbOutStream stream(&writer, 0, 8, std::make_unique<DefaultSessionIdPolicy>());
    const std::vector<std::uint8_t>& bytes = atoms();
    for (auto _ : state) {
        for (std::int64_t i = 0; i < buffersPerFrame(); ++i) {
            ProtocolBufferPtr buffer = stream.getBuffer();
            std::memcpy(buffer->writePosition(), bytes.data(), bytes.size());
            buffer->commit(buffer->writePosition() + bytes.size());
            stream.sendBuffer(buffer);
        }
        benchmark::DoNotOptimize(stream.flush());
    }
    report(state);
}
BENCHMARK(ThroughStream_ours)->Name("UsbStreamPacking/ours")->UseRealTime();

// The same bytes copied into a protocol buffer and then once more into a ring of eight 72 KiB
// transfer buffers: the copies the stream cannot avoid.
void ThroughStream_reference(benchmark::State& state) {
    std::vector<std::uint8_t> protocolBuffer(65536);
    std::vector<std::vector<std::uint8_t>> ring(8, std::vector<std::uint8_t>(73728));
    const std::vector<std::uint8_t>& bytes = atoms();
    for (auto _ : state) {
        std::size_t slot = 0;
        std::size_t fill = 0;
        for (std::int64_t i = 0; i < buffersPerFrame(); ++i) {
            std::memcpy(protocolBuffer.data(), bytes.data(), bytes.size());
            for (std::size_t at = 0; at < bytes.size(); at += 4000) {
                const std::size_t size = std::min<std::size_t>(4000, bytes.size() - at);
                if (fill + size > 65536) {
                    fill = 0;
                    slot = (slot + 1) & 7;
                }
                std::memcpy(ring[slot].data() + fill, protocolBuffer.data() + at, size);
                fill += size;
            }
        }
        benchmark::DoNotOptimize(ring[slot].data());
        benchmark::ClobberMemory();
    }
    report(state);
}
BENCHMARK(ThroughStream_reference)->Name("UsbStreamPacking/reference")->UseRealTime();

} // namespace
