// Goodput of the network link: frames written through an asynchronous transport's output stream
// over loopback UDP to a test peer that acknowledges them, beside a plain send loop of
// full-sized datagrams to the same peer. "ours" counts the payload bytes the peer delivered in
// order; "reference" the raw datagram bytes sent, a frame's worth per iteration. With 1 % loss (the
// peer drops a share of what it receives and sends) the link resends what was lost.

#include "core/sys/threads/Flag.h"
#include "core/transport/network/AsyncTransport.h"
#include "core/transport/network/UnreliableTransport.h"
#include "core/transport/network/tests/UdpTestPeer.h"
#include "os/Socket.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vx::nazo::vx3::transport;

// Pieces the size of the encoder's largest blocks, sixteen to a buffer and eight buffers (about
// 500 KB, a busy frame) between asynchronous flushes.
constexpr std::uint32_t PieceBytes = 3940;
constexpr std::uint32_t PiecesPerBuffer = 16;
constexpr std::uint32_t BuffersPerFrame = 8;
constexpr std::uint32_t DatagramBytes = 1472;

void runLink(benchmark::State& state, double loss) {
    test::UdpTestPeer peer(loss);
    auto transport = std::make_unique<AsyncTransport>(
        createUnreliableTransport(peer.address(), 32101),
        std::make_shared<vx::nazo::vx3::device::NullConnectionController>());
    std::unique_ptr<OutStream> out = transport->createOutStream(0);
    std::uint32_t frame = 0;
    for (auto _ : state) {
        bool sent = true;
        for (std::uint32_t b = 0; b < BuffersPerFrame && sent; ++b) {
            ProtocolBufferPtr buffer = out->getBuffer();
            for (std::uint32_t i = 0; i < PiecesPerBuffer; ++i) {
                std::uint8_t* at = buffer->writePosition();
                at[0] = static_cast<std::uint8_t>(i);
                buffer->commit(at + PieceBytes);
            }
            sent = out->sendBuffer(buffer) == 0;
        }
        if (!sent || out->asyncFlush(vx::sys::FlushToken{{++frame, 0}}) != 0) {
            state.SkipWithError("the link failed");
            break;
        }
    }
    if (out->flush() != 0)
        state.SkipWithError("the link failed at the end");
    state.SetBytesProcessed(static_cast<std::int64_t>(peer.payloadDelivered(0)));
    out.reset();
}

void runRawSend(benchmark::State& state, double loss) {
    test::UdpTestPeer peer(loss);
    vx::os::net::Socket socket = vx::os::net::openDatagramSocket();
    vx::os::net::setSendBufferSize(socket, 262144);
    const vx::os::net::SocketAddressIn to = vx::os::net::makeAddress(0x7F000001, peer.port());
    std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[DatagramBytes]());
    // One frame's bytes per iteration, as on the link: the time ratio is the goodput ratio.
    constexpr std::uint32_t DatagramsPerFrame =
        PieceBytes * PiecesPerBuffer * BuffersPerFrame / DatagramBytes;
    std::int64_t sent = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < DatagramsPerFrame; ++i) {
            if (vx::os::net::sendBytesTo(socket, datagram.get(), DatagramBytes, to) > 0)
                sent += DatagramBytes;
        }
    }
    vx::os::net::closeSocket(socket);
    state.SetBytesProcessed(sent);
}

void Goodput_ours(benchmark::State& state) {
    runLink(state, 0);
}
void Goodput_reference(benchmark::State& state) {
    runRawSend(state, 0);
}
void GoodputLoss1_ours(benchmark::State& state) {
    runLink(state, 0.01);
}
void GoodputLoss1_reference(benchmark::State& state) {
    runRawSend(state, 0.01);
}

BENCHMARK(Goodput_ours)->Name("Goodput/ours")->UseRealTime();
BENCHMARK(Goodput_reference)->Name("Goodput/reference")->UseRealTime();
BENCHMARK(GoodputLoss1_ours)->Name("GoodputLoss1/ours")->UseRealTime();
BENCHMARK(GoodputLoss1_reference)->Name("GoodputLoss1/reference")->UseRealTime();

} // namespace
