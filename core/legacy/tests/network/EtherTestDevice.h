#pragma once
// The control port of an Ethernet display device on 127.0.0.1: answers the descriptor request,
// the stop request and EDID byte requests from a 128-byte EDID; can answer each EDID request
// with a stale reply (another tag) first, refuse EDID bytes, refuse a stop, or send a short
// descriptor.

#include "core/legacy/tests/network/UdpPeerThread.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vx::nazo::test {

class EtherTestDevice {
public:
    struct Options {
        std::uint16_t version = 0x0300;
        std::size_t descriptorLength = 30;
        bool staleEdidReplies = false;
        bool refuseEdid = false;
        bool refuseStop = false;
    };

    explicit EtherTestDevice(const Options& options);
    ~EtherTestDevice();
    EtherTestDevice(const EtherTestDevice&) = delete;
    EtherTestDevice& operator=(const EtherTestDevice&) = delete;

    std::uint16_t port() const { return peer_.port(); }
    const std::array<std::uint8_t, 128>& edid() const { return edid_; }
    int stopRequests() const { return stops_.load(); }

private:
    void answer(sys::UDPBlockStream& stream, const sys::Block& in, int length,
                const sys::NetAddress& from, sys::Block& out);

    Options options_;
    std::array<std::uint8_t, 128> edid_{};
    std::atomic<int> stops_{0};
    // Last: it serves from the members above, and stops before they go.
    UdpPeerThread peer_;
};

} // namespace vx::nazo::test
