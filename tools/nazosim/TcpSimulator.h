#pragma once
// The simulated adapter on this machine's loopback: it listens where a host opening
// "VX_TCP_NAZOSIM_127.0.0.1_<offset>" connects (bulk IN 50100, bulk OUT 50200, control 50300, each
// plus the offset), takes one host at a time, and serves it on a thread of its own: bulk OUT
// bytes go through the packet link, the link's packets go out on bulk IN as atoms (a 16-bit
// length, then the packet), and control requests are answered with their own bytes.

#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"
#include "os/Socket.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/PacketLink.h"
#include "tools/nazosim/network/NetworkReceiver.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vx::nazosim {

class TcpSimulator : public sys::Thread {
public:
    // Listens at once; `listening()` tells whether all three ports could be had.
    TcpSimulator(Adapter& adapter, std::uint16_t offset);
    ~TcpSimulator() override;

    bool listening() const { return listening_; }
    // Whether a host has connected since the start, and whether one is connected now.
    bool served() const { return served_; }
    bool hostConnected() const { return hostConnected_; }
    // Runs `work` with the link while the serving thread keeps off it. Events are injected into
    // the adapter from inside such a work, since the adapter sends them through the link.
    template <class Work> void withLink(Work work) {
        std::lock_guard guard(lock_);
        work(link_);
    }
    void stop();
    // Gives the adapter a network path at the address (host byte order; port 0 for one the
    // system picks), which it reports to the host's network-address request and where it then
    // takes its streams. False, with the reason, when the address cannot be bound.
    bool openNetwork(std::uint32_t address, std::uint16_t port, std::string& error);
    NetworkReceiver* network() { return network_.get(); }

protected:
    void run() override;

private:
    os::net::Socket listen(std::uint16_t port);
    // Bytes of the connected socket into the callback, a bounded share at a time so that the
    // serving loop comes back to its other sockets; false when the host has gone.
    bool drain(os::net::Socket socket,
               const std::function<void(const std::uint8_t*, std::size_t)>& into);
    void serveControl(const std::uint8_t* bytes, std::size_t size);
    void sendAll(os::net::Socket socket, const std::uint8_t* bytes, std::size_t size);
    void closeHost();

    std::mutex lock_;
    PacketLink link_;
    os::net::Socket listeners_[3] = {os::net::InvalidSocket, os::net::InvalidSocket,
                                     os::net::InvalidSocket};
    // Bulk IN, bulk OUT, control of the host being served.
    os::net::Socket host_[3] = {os::net::InvalidSocket, os::net::InvalidSocket,
                                os::net::InvalidSocket};
    std::vector<std::uint8_t> control_;
    bool listening_ = false;
    std::atomic<bool> served_{false};
    std::atomic<bool> hostConnected_{false};
    sys::Flag stop_{false, true};
    std::unique_ptr<NetworkReceiver> network_;
};

} // namespace vx::nazosim
