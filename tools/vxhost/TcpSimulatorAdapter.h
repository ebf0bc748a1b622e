#pragma once
// A simulated adapter reached over the network: the host's USB services for it are carried to
// an adapter simulator listening on bulk IN 50100, bulk OUT 50200 and control 50300 (each plus
// the simulator's offset) of an address. Bulk OUT bytes go out as they are; bulk IN arrives as
// atoms (a 16-bit little-endian length, then one packet for one read); a control request goes out
// as its 8 setup bytes and its data, and comes back as a 16-bit length, two bytes and the data.

#include "tools/vxhost/AdapterPort.h"

#include "os/Socket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vx::host {

class TcpSimulatorAdapter {
public:
    // Connects at once; `connected()` tells whether all three ports answered.
    TcpSimulatorAdapter(std::uint32_t address, std::uint16_t offset,
                        const std::u16string& serialNumber);
    // Stops reading, then unplugs the port, then closes the connections.
    ~TcpSimulatorAdapter();
    TcpSimulatorAdapter(const TcpSimulatorAdapter&) = delete;
    TcpSimulatorAdapter& operator=(const TcpSimulatorAdapter&) = delete;

    bool connected() const { return connected_; }
    AdapterPort& port() { return *port_; }
    // Why the connection failed, or why the simulator was lost.
    std::string failure() const;

private:
    void readIn();
    void sendOut(const std::uint8_t* bytes, std::size_t size);
    std::int32_t control(const SetupPacket& setup, void* data, std::uint16_t& moved);
    bool sendAll(os::net::Socket socket, const std::uint8_t* bytes, std::size_t size);
    bool receiveAll(os::net::Socket socket, std::uint8_t* bytes, std::size_t size,
                    std::uint32_t milliseconds);
    void fail(const std::string& why);

    // Bulk IN, bulk OUT, control.
    os::net::Socket sockets_[3] = {os::net::InvalidSocket, os::net::InvalidSocket,
                                   os::net::InvalidSocket};
    bool connected_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex controlLock_;
    // The port hands each endpoint's transfers over on a thread of its own: one transfer at a
    // time goes whole into the one stream.
    std::mutex outLock_;
    mutable std::mutex failureLock_;
    std::string failure_;
    std::unique_ptr<AdapterPort> port_;
    std::thread reader_;
};

} // namespace vx::host
