/*
 * Plays an adapter to a host over three loopback TCP connections, and optionally over a network
 * path beside them. The serving thread accepts connections, feeds bulk OUT bytes to the packet
 * link and answers control requests, while the link's packets leave on bulk IN through the
 * callback set in the constructor. The link, the host's sockets and the partly received control
 * bytes are shared state under one lock, which the network receiver's callbacks and withLink take
 * as well. When a connection ends or a host connects again, closeHost drops all of it together.
 */
#include "tools/nazosim/TcpSimulator.h"

#include "tools/nazosim/network/NetworkAddressReply.h"

#include <cstring>

namespace vx::nazosim {

namespace tcp_simulator {
constexpr std::uint32_t Loopback = 0x7F000001;
constexpr std::uint16_t Ports[3] = {50100, 50200, 50300};
constexpr std::uint32_t PollMilliseconds = 20;
// Reads of one socket before the serving loop looks at the others again: the stream can hold
// more than the adapter decodes in a while, and control requests must not wait behind it.
constexpr int ReadsPerTurn = 4;
} // namespace tcp_simulator

TcpSimulator::TcpSimulator(Adapter& adapter, std::uint16_t offset)
    : sys::Logger::Logged("TcpSimulator", std::to_string(offset)),
      link_(adapter, [this](std::vector<std::uint8_t> packet) {
          // An atom per transfer: the 16-bit length, then the packet.
          std::vector<std::uint8_t> atom(2 + packet.size());
          // Low byte first: a packet of 300 bytes starts with 0x2C 0x01. Two bytes can state at
          // most 65535.
          atom[0] = static_cast<std::uint8_t>(packet.size());
          atom[1] = static_cast<std::uint8_t>(packet.size() >> 8);
          std::memcpy(atom.data() + 2, packet.data(), packet.size());
          sendAll(host_[0], atom.data(), atom.size());
      }) {
    if (os::net::startup() != 0) {
        VX_LOG(sys::Logger::Error) << "no sockets";
        return;
    }
    listening_ = true;
    // A port that fails does not end the loop, but the thread starts only when all three listen.
    // An offset of 7 gives 50107, 50207 and 50307.
    for (int i = 0; i < 3; ++i) {
        listeners_[i] = listen(static_cast<std::uint16_t>(tcp_simulator::Ports[i] + offset));
        listening_ = listening_ && listeners_[i] != os::net::InvalidSocket;
    }
    if (listening_ && !start())
        VX_LOG(sys::Logger::Error) << "the serving thread did not start";
}

TcpSimulator::~TcpSimulator() {
    // The thread must have ended before its sockets are closed, which is also why closeHost can
    // run here without the lock.
    stop();
    closeHost();
    for (auto& socket : listeners_)
        if (socket != os::net::InvalidSocket)
            os::net::closeSocket(socket);
}

void TcpSimulator::stop() {
    stop_.raise();
    join(sys::WaitForever);
    // Only after the join, since serveControl reads network_ on the serving thread.
    network_.reset();
}

bool TcpSimulator::openNetwork(std::uint32_t address, std::uint16_t port, std::string& error) {
    NetworkReceiver::Streams streams;
    streams.management = [this](const std::uint8_t* bytes, std::size_t size) {
        std::lock_guard guard(lock_);
        link_.receiveStream(NetworkReceiver::ManagementOut, bytes, size);
    };
    streams.picture = [this](std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) {
        std::lock_guard guard(lock_);
        link_.receiveStream(stream, bytes, size);
    };
    streams.reset = [this] {
        std::lock_guard guard(lock_);
        link_.restartNetwork();
    };
    // Built before the lock is taken, because its callbacks take the same lock and a std::mutex
    // cannot be locked twice by one thread. On failure an earlier network_ stays as it was.
    auto network = std::make_unique<NetworkReceiver>(address, port, std::move(streams));
    if (!network->listening()) {
        error = network->failure();
        return false;
    }
    NetworkReceiver* receiver = network.get();
    std::lock_guard guard(lock_);
    network_ = std::move(network);
    // The link's callback holds a plain pointer; network_ keeps the ownership.
    link_.sendOverNetwork([receiver](Message message) { receiver->toHost(std::move(message)); });
    return true;
}

os::net::Socket TcpSimulator::listen(std::uint16_t port) {
    const os::net::Socket socket = os::net::openStreamSocket();
    if (socket == os::net::InvalidSocket ||
        !os::net::bindSocket(socket, os::net::makeAddress(tcp_simulator::Loopback, port)) ||
        !os::net::listenSocket(socket, 1)) {
        VX_LOG(sys::Logger::Error) << "cannot listen on port " << port;
        if (socket != os::net::InvalidSocket)
            os::net::closeSocket(socket);
        return os::net::InvalidSocket;
    }
    return socket;
}

// Loops because a stream socket may take only part of the bytes: if 600 of 1000 go out, the next
// call sends 400 from offset 600. On an error the rest is dropped and the socket is left open for
// closeHost to close.
void TcpSimulator::sendAll(os::net::Socket socket, const std::uint8_t* bytes, std::size_t size) {
    if (socket == os::net::InvalidSocket) {
        VX_LOG(sys::Logger::Warn) << size << " bytes for a host that is not connected dropped";
        return;
    }
    std::size_t sent = 0;
    while (sent < size) {
        const int count = os::net::sendBytes(socket, bytes + sent, size - sent);
        if (count <= 0) {
            VX_LOG(sys::Logger::Warn) << "the host stopped taking bytes";
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

bool TcpSimulator::drain(os::net::Socket socket,
                         const std::function<void(const std::uint8_t*, std::size_t)>& into) {
    // A connection not made yet is not a host that has gone; false here would make run close the
    // others.
    if (socket == os::net::InvalidSocket)
        return true;
    std::uint8_t buffer[65536];
    // The wait of zero keeps receiveBytes from blocking while the caller holds the lock. One call
    // reads at most 4 x 65536 bytes.
    for (int read = 0;
         read < tcp_simulator::ReadsPerTurn && os::net::waitSocket(socket, false, 0) > 0; ++read) {
        const int count = os::net::receiveBytes(socket, buffer, sizeof buffer);
        // A readable socket that gives 0 bytes has been closed by the other side.
        if (count <= 0)
            return false;
        into(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

void TcpSimulator::serveControl(const std::uint8_t* bytes, std::size_t size) {
    // TCP keeps no packet bounds, so a read may end inside a request or hold several. Bytes
    // collect here until a whole request is present.
    control_.insert(control_.end(), bytes, bytes + size);
    while (control_.size() >= 8) {
        // Bytes 6 and 7 are the length, low byte first. With 04 00 the request takes 12 bytes and
        // its reply 8. A read is also taken only once its length in bytes has followed the head.
        const std::size_t length = control_[6] | (control_[7] << 8);
        if (control_.size() < 8 + length)
            return;
        // Every request succeeds with the bytes it carried (zeros for a read), but the network
        // address of an adapter with a network path.
        std::vector<std::uint8_t> reply(4 + length, 0);
        reply[0] = static_cast<std::uint8_t>(length);
        reply[1] = static_cast<std::uint8_t>(length >> 8);
        if ((control_[0] & 0x80) == 0)
            std::memcpy(reply.data() + 4, control_.data() + 8, length);
        else if (network_ && isNetworkAddressRequest(
                                 control_[0], control_[1],
                                 static_cast<std::uint16_t>(control_[2] | control_[3] << 8),
                                 static_cast<std::uint16_t>(control_[4] | control_[5] << 8))) {
            // Cut to the length the host asked for; if the address is shorter, the rest of the
            // reply stays zero.
            const std::vector<std::uint8_t> address =
                networkAddressReply(network_->address(), network_->port());
            std::memcpy(reply.data() + 4, address.data(), std::min(address.size(), length));
        }
        sendAll(host_[2], reply.data(), reply.size());
        // Removes just the answered request, so the start of a following one is kept.
        control_.erase(control_.begin(),
                       control_.begin() + static_cast<std::ptrdiff_t>(8 + length));
    }
}

// Needs the lock while the serving thread runs. The control bytes go too, or half a request from
// the old host would be read as the start of the new host's first one. served_ stays true, as it
// tells of the whole run.
void TcpSimulator::closeHost() {
    for (auto& socket : host_) {
        if (socket != os::net::InvalidSocket)
            os::net::closeSocket(socket);
        socket = os::net::InvalidSocket;
    }
    control_.clear();
    link_.restart();
    hostConnected_ = false;
}

void TcpSimulator::run() {
    while (!stop_.wait(0)) {
        std::unique_lock accepting(lock_);
        for (int i = 0; i < 3; ++i) {
            // Asks without waiting, so that a port with no caller does not hold up the others.
            if (os::net::waitSocket(listeners_[i], false, 0) <= 0)
                continue;
            // One host at a time: a host that connects again has let go of the adapter (unplugged
            // and plugged in again), and what its old connection still holds is for a device that
            // has gone. The adapter starts afresh, as a real one does when plugged in.
            if (host_[i] != os::net::InvalidSocket) {
                VX_LOG(sys::Logger::Info)
                    << "the host connects again: its old connection is closed";
                // Closes all three connections, so the new host's later ports find their places
                // empty and are simply accepted.
                closeHost();
            }
            host_[i] = os::net::acceptConnection(listeners_[i]);
            if (host_[i] != os::net::InvalidSocket) {
                os::net::setNoDelay(host_[i], true);
                served_ = true;
                hostConnected_ = true;
                VX_LOG(sys::Logger::Info) << "host connected on port " << i;
            }
        }
        // Released before the block below locks the same mutex again.
        accepting.unlock();
        bool connected = true;
        os::net::Socket watched = listeners_[0];
        {
            std::lock_guard guard(lock_);
            if (host_[1] != os::net::InvalidSocket)
                watched = host_[1];
            // If bulk OUT has ended, control is not read in this round, since closeHost discards
            // it anyway.
            connected = drain(host_[1], [this](const std::uint8_t* bytes,
                                               std::size_t size) { link_.receive(bytes, size); }) &&
                        drain(host_[2], [this](const std::uint8_t* bytes, std::size_t size) {
                            serveControl(bytes, size);
                        });
        }
        if (!connected) {
            VX_LOG(sys::Logger::Info) << "the host has gone";
            std::lock_guard guard(lock_);
            // Only this thread replaces host sockets while it runs, so the ones closed are those
            // just found to have ended.
            closeHost();
        }
        // Nothing to read: rest a moment before looking again.
        os::net::waitSocket(watched, false, tcp_simulator::PollMilliseconds);
    }
}

} // namespace vx::nazosim
