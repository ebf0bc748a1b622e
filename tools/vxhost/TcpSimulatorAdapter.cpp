/*
 * Carries one adapter's traffic over three TCP connections to a simulator. The AdapterPort made
 * here calls back into sendOut() and control(), while a thread of its own runs readIn() and passes
 * arriving atoms to the port. Outgoing data and control requests have separate locks, so a slow
 * control reply does not hold up the stream. Errors on all paths end in fail(), which keeps the
 * first reason.
 */
#include "tools/vxhost/TcpSimulatorAdapter.h"

#include "tools/vxhost/SimulatorAtoms.h"

#include <cstring>
#include <vector>

namespace vx::host {

namespace tcp_adapter {
// The order fixes the use of sockets_: 0 is read by readIn(), 1 is written by sendOut(), 2 carries
// control requests and their replies.
constexpr std::uint16_t Ports[3] = {50100, 50200, 50300};
// Bounds how long the reader waits before it looks at stopping_ again, and with it how long the
// destructor waits on an idle connection.
constexpr std::uint32_t ReadPollMilliseconds = 50;
constexpr std::size_t SetupSize = 8;
constexpr std::size_t ReplyHeaderSize = 4;
constexpr std::int32_t TransferFailed = -5;
} // namespace tcp_adapter

TcpSimulatorAdapter::TcpSimulatorAdapter(std::uint32_t address, std::uint16_t offset,
                                         const std::u16string& serialNumber) {
    // Returns before port_ is made, so the port exists only if the sockets could be started.
    if (os::net::startup() != 0) {
        fail("no sockets");
        return;
    }
    connected_ = true;
    for (int i = 0; i < 3 && connected_; ++i) {
        const auto port = static_cast<std::uint16_t>(tcp_adapter::Ports[i] + offset);
        sockets_[i] = os::net::openStreamSocket();
        if (sockets_[i] == os::net::InvalidSocket ||
            !os::net::connectSocket(sockets_[i], os::net::makeAddress(address, port))) {
            fail("no simulator answers on port " + std::to_string(port));
            connected_ = false;
            break;
        }
        // Sends small writes at once instead of holding them back to be merged, which matters for
        // control requests that wait for an answer.
        os::net::setNoDelay(sockets_[i], true);
    }
    // Made even when a connection failed; both callbacks check connected_ before they touch a
    // socket.
    port_ = std::make_unique<AdapterPort>(
        // The simulator's channel carries every OUT endpoint as one stream.
        serialNumber,
        [this](std::uint8_t, const std::uint8_t* bytes, std::size_t size) { sendOut(bytes, size); },
        [this](const SetupPacket& setup, void* data, std::uint16_t& moved) {
            return control(setup, data, moved);
        });
    // Started last, because readIn() uses both the first socket and port_.
    if (connected_)
        reader_ = std::thread([this] { readIn(); });
}

// The order matters: the reader uses port_ and a socket, so it is joined first, and the port can
// still call back into the sockets, so it goes before they are closed.
TcpSimulatorAdapter::~TcpSimulatorAdapter() {
    stopping_ = true;
    if (reader_.joinable())
        reader_.join();
    port_.reset();
    for (os::net::Socket& socket : sockets_) {
        if (socket != os::net::InvalidSocket)
            os::net::closeSocket(socket);
        socket = os::net::InvalidSocket;
    }
}

std::string TcpSimulatorAdapter::failure() const {
    // The reader thread can record a failure at the same time, so the text is copied out under the
    // lock.
    std::lock_guard guard(failureLock_);
    return failure_;
}

void TcpSimulatorAdapter::fail(const std::string& why) {
    std::lock_guard guard(failureLock_);
    // Later errors are often just results of the first, so the first one is kept.
    if (failure_.empty())
        failure_ = why;
}

// A stream socket may take only part of the bytes, so this goes on from where the last send
// stopped. After a false return some of them may already be on their way.
bool TcpSimulatorAdapter::sendAll(os::net::Socket socket, const std::uint8_t* bytes,
                                  std::size_t size) {
    std::size_t sent = 0;
    while (sent < size) {
        const int count = os::net::sendBytes(socket, bytes + sent, size - sent);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// The time limit applies to each wait, not to the whole, so data that trickles in can take longer.
// A size of 0 succeeds at once, which lets an empty control reply pass.
bool TcpSimulatorAdapter::receiveAll(os::net::Socket socket, std::uint8_t* bytes, std::size_t size,
                                     std::uint32_t milliseconds) {
    std::size_t got = 0;
    while (got < size) {
        if (os::net::waitSocket(socket, false, milliseconds) <= 0)
            return false;
        const int count = os::net::receiveBytes(socket, bytes + got, size - got);
        if (count <= 0)
            return false;
        got += static_cast<std::size_t>(count);
    }
    return true;
}

void TcpSimulatorAdapter::sendOut(const std::uint8_t* bytes, std::size_t size) {
    // Keeps the pieces of one transfer together in the stream when several threads send.
    std::lock_guard guard(outLock_);
    if (connected_ && !sendAll(sockets_[1], bytes, size))
        fail("the simulator stopped taking the stream");
}

// Sends the 8-byte setup packet and then setup.length bytes of data, and waits for a reply with a
// 4-byte header. Returns 0 or TransferFailed; `moved` is 0 on each failure.
std::int32_t TcpSimulatorAdapter::control(const SetupPacket& setup, void* data,
                                          std::uint16_t& moved) {
    using namespace tcp_adapter;
    moved = 0;
    if (!connected_)
        return TransferFailed;
    // Held until the reply is read, so that two callers cannot take each other's answers.
    std::lock_guard guard(controlLock_);
    // The data part is filled with zeros and stays so for requests that read from the device.
    std::vector<std::uint8_t> request(SetupSize + setup.length, 0);
    request[0] = setup.requestType;
    request[1] = setup.request;
    // Two-byte fields go low byte first, as USB sends them: a length of 0x0102 becomes 02 01.
    request[2] = static_cast<std::uint8_t>(setup.value);
    request[3] = static_cast<std::uint8_t>(setup.value >> 8);
    request[4] = static_cast<std::uint8_t>(setup.index);
    request[5] = static_cast<std::uint8_t>(setup.index >> 8);
    request[6] = static_cast<std::uint8_t>(setup.length);
    request[7] = static_cast<std::uint8_t>(setup.length >> 8);
    // The top bit of the request type gives the direction; when set, data flows from the device to
    // the host.
    const bool toDevice = (setup.requestType & 0x80) == 0;
    if (toDevice && setup.length != 0 && data != nullptr)
        std::memcpy(request.data() + SetupSize, data, setup.length);
    std::uint8_t header[ReplyHeaderSize] = {};
    if (!sendAll(sockets_[2], request.data(), request.size()) ||
        !receiveAll(sockets_[2], header, sizeof header, 2000)) {
        fail("the simulator did not answer a control request");
        return TransferFailed;
    }
    const std::size_t length = header[0] | (header[1] << 8);
    std::vector<std::uint8_t> reply(length);
    // Reads the full reply even if it is longer than asked for. Bytes left behind would be taken
    // for the header of the next reply.
    if (!receiveAll(sockets_[2], reply.data(), reply.size(), 2000)) {
        fail("the simulator's control reply was cut short");
        return TransferFailed;
    }
    // The reply is never taken beyond the request's own length.
    const std::size_t count = std::min<std::size_t>(length, setup.length);
    if (!toDevice && data != nullptr)
        std::memcpy(data, reply.data(), count);
    moved = static_cast<std::uint16_t>(count);
    return 0;
}

void TcpSimulatorAdapter::readIn() {
    // Lives across receives, because TCP keeps no message borders and an atom can arrive in
    // several pieces.
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[65536];
    while (!stopping_) {
        const int ready =
            os::net::waitSocket(sockets_[0], false, tcp_adapter::ReadPollMilliseconds);
        // Nothing arrived within the poll time, so the loop gets a chance to see stopping_.
        if (ready <= 0)
            continue;
        const int count = os::net::receiveBytes(sockets_[0], buffer, sizeof buffer);
        // Ends the thread but not the object; the destructor still joins it.
        if (count <= 0) {
            fail("the simulator closed its connection");
            return;
        }
        pending.insert(pending.end(), buffer, buffer + count);
        // toHost() is called on this reader thread, not on the thread that made the adapter.
        takeSimulatorAtoms(
            pending, [this](std::vector<std::uint8_t> atom) { port_->toHost(std::move(atom)); });
    }
}

} // namespace vx::host
