/*
 * Answers DFU control requests over one loopback TCP connection at a time. Received bytes gather
 * in pending_ until they hold a whole request, which goes to the adapter, and the reply returns on
 * the same socket. While the thread lives, run() alone uses host_ and pending_; the destructor
 * therefore joins it before closing the sockets.
 */
#include "tools/nazosim/DfuTcpSimulator.h"

#include "core/platform/usb/simulators/SimulatorNames.h"

namespace vx::nazosim {

namespace dfu_tcp_simulator {
constexpr std::uint32_t Loopback = 0x7F000001;
constexpr std::uint32_t PollMilliseconds = 20;
constexpr std::size_t HeaderSize = 8;
} // namespace dfu_tcp_simulator

DfuTcpSimulator::DfuTcpSimulator(DfuAdapter& adapter, std::uint16_t offset)
    : sys::Logger::Logged("DfuTcpSimulator", std::to_string(offset)), adapter_(adapter) {
    if (os::net::startup() != 0) {
        VX_LOG(sys::Logger::Error) << "no sockets";
        return;
    }
    // With the base of 50400, offset 7 gives port 50407; 15135 is the largest offset whose sum
    // fits 16 bits.
    const auto port = static_cast<std::uint16_t>(sys::usb::DfuControlBasePort + offset);
    listener_ = os::net::openStreamSocket();
    if (listener_ == os::net::InvalidSocket ||
        !os::net::bindSocket(listener_, os::net::makeAddress(dfu_tcp_simulator::Loopback, port)) ||
        !os::net::listenSocket(listener_, 1)) {
        VX_LOG(sys::Logger::Warn) << "cannot listen on port " << port;
        return;
    }
    listening_ = true;
    if (!start()) {
        VX_LOG(sys::Logger::Error) << "the serving thread did not start";
        listening_ = false;
    }
}

DfuTcpSimulator::~DfuTcpSimulator() {
    stop();
    closeHost();
    if (listener_ != os::net::InvalidSocket)
        os::net::closeSocket(listener_);
}

void DfuTcpSimulator::stop() {
    stop_.raise();
    join(sys::WaitForever);
}

void DfuTcpSimulator::closeHost() {
    if (host_ != os::net::InvalidSocket)
        os::net::closeSocket(host_);
    // The invalid handle sends run() back to waiting for a host. Clearing pending_ keeps one
    // host's half request from being put before the next host's bytes.
    host_ = os::net::InvalidSocket;
    pending_.clear();
}

bool DfuTcpSimulator::sendAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int count = os::net::sendBytes(host_, bytes.data() + sent, bytes.size() - sent);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool DfuTcpSimulator::serve(const std::uint8_t* bytes, std::size_t size) {
    pending_.insert(pending_.end(), bytes, bytes + size);
    while (pending_.size() >= dfu_tcp_simulator::HeaderSize) {
        // Bytes 6 and 7 hold the data length, low byte first: 0x00 0x08 is 2048, so the whole
        // request is 2056 bytes. A shorter rest waits in pending_ for the next call.
        const std::size_t whole = dfu_tcp_simulator::HeaderSize + (pending_[6] | pending_[7] << 8);
        if (pending_.size() < whole)
            return true;
        const std::vector<std::uint8_t> reply = adapter_.answer(pending_.data(), whole);
        // Erased only after answer() has returned, since it was given a pointer into this buffer.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
        if (!sendAll(reply))
            return false;
    }
    return true;
}

void DfuTcpSimulator::run() {
    while (!stop_.wait(0)) {
        // Looked at in each round without waiting, so that a new connection is noticed even while
        // the old one still seems open.
        if (os::net::waitSocket(listener_, false, 0) > 0) {
            if (host_ != os::net::InvalidSocket) {
                // A host that connects again has let go of the adapter: it was re-enumerated.
                VX_LOG(sys::Logger::Info) << "the host connects again";
                closeHost();
            }
            host_ = os::net::acceptConnection(listener_);
            if (host_ != os::net::InvalidSocket) {
                os::net::setNoDelay(host_, true);
                served_ = true;
                VX_LOG(sys::Logger::Info) << "host connected for firmware download";
            }
        }
        if (host_ == os::net::InvalidSocket) {
            os::net::waitSocket(listener_, false, dfu_tcp_simulator::PollMilliseconds);
            continue;
        }
        if (os::net::waitSocket(host_, false, dfu_tcp_simulator::PollMilliseconds) <= 0)
            continue;
        // The buffer need not hold a whole request, which can reach 8 + 65535 = 65543 bytes;
        // serve() joins the pieces.
        std::uint8_t buffer[65536];
        const int count = os::net::receiveBytes(host_, buffer, sizeof buffer);
        // A count of 0 means the host closed the connection, a negative one an error; testing it
        // first keeps the cast to an unsigned size valid.
        if (count <= 0 || !serve(buffer, static_cast<std::size_t>(count))) {
            VX_LOG(sys::Logger::Info) << "the host has gone";
            closeHost();
        }
    }
}

} // namespace vx::nazosim
