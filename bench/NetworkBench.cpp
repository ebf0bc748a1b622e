// The UDP block stream carries the network transport's datagrams: sending through it must cost
// little more than a plain sendto loop of the same datagrams on the same kind of socket. Both
// send 1472-byte datagrams to a receiver on 127.0.0.1 that nobody drains (the system drops what
// its buffer cannot hold, so only the sending side is measured).

#include "core/platform/net/UDPBlockStream.h"
#include "os/Socket.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr std::uint32_t DatagramBytes = 1472;
constexpr std::uint32_t Loopback = 0x7F000001;

// A socket bound to a free port of 127.0.0.1, to send to.
struct Receiver {
    vx::os::net::Socket socket = vx::os::net::InvalidSocket;
    std::uint16_t port = 0;

    Receiver() {
        vx::os::net::startup();
        socket = vx::os::net::openDatagramSocket();
        vx::os::net::bindSocket(socket, vx::os::net::makeAddress(Loopback, 0));
        vx::os::net::SocketAddressIn local;
        vx::os::net::localAddress(socket, local);
        port = vx::os::net::networkToHost16(local.port);
    }
    ~Receiver() { vx::os::net::closeSocket(socket); }
};

void UdpSend_ours(benchmark::State& state) {
    Receiver receiver;
    const auto stream =
        vx::sys::UDPBlockStream::create("127.0.0.1", receiver.port, false, 262144, 65536);
    vx::sys::Block* block = stream->allocateBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(stream->send(*block, DatagramBytes));
    stream->freeBlock(block);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DatagramBytes);
}
BENCHMARK(UdpSend_ours)->Name("UdpSend/ours");

void UdpSend_reference(benchmark::State& state) {
    Receiver receiver;
    vx::os::net::Socket socket = vx::os::net::openDatagramSocket();
    vx::os::net::setSendBufferSize(socket, 262144);
    const vx::os::net::SocketAddressIn to = vx::os::net::makeAddress(Loopback, receiver.port);
    std::unique_ptr<std::uint8_t[]> datagram(new std::uint8_t[DatagramBytes]());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vx::os::net::sendBytesTo(socket, datagram.get(), DatagramBytes, to));
    vx::os::net::closeSocket(socket);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DatagramBytes);
}
BENCHMARK(UdpSend_reference)->Name("UdpSend/reference");

} // namespace
