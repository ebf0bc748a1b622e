#pragma once
// A device's side of the network output stream, on 127.0.0.1: answers connect requests,
// acknowledges data packets in order (cumulative acknowledgement, latest sequence seen), keeps
// the payload it took in order, and serves a back-channel ring. It can drop a share of the data
// packets and of its acknowledgements, chosen by a seeded generator, to exercise recovery.

#include "core/legacy/tests/network/UdpPeerThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace vx::nazo::test {

class NtpTestPeer {
public:
    struct Options {
        double loss = 0.0; // share of data packets and acknowledgements dropped
        std::uint32_t seed = 1;
        std::uint8_t ringSize = 16;
        bool silent = false;      // answers nothing
        bool dropAllData = false; // answers connect requests only
        // Acknowledges only once this many new packets came in order since the last
        // acknowledgement, or when a packet comes again (0: acknowledges every packet).
        int ackEvery = 0;
    };

    explicit NtpTestPeer(const Options& options);
    ~NtpTestPeer();
    NtpTestPeer(const NtpTestPeer&) = delete;
    NtpTestPeer& operator=(const NtpTestPeer&) = delete;

    std::uint16_t port() const { return peer_.port(); }
    // The payload taken in order so far, unscrambled with nothing (as it came).
    std::vector<std::uint8_t> received() const;
    // The raw data packets as they arrived (sequence byte first), duplicates included.
    std::vector<std::vector<std::uint8_t>> packets() const;
    int connectRequests() const { return connectRequests_.load(); }
    // The most new in-order packets that came between two acknowledgements.
    int mostBetweenAcks() const { return mostBetweenAcks_.load(); }
    // Appends bytes to the back channel; the next status packet carries them.
    void sendBack(const std::vector<std::uint8_t>& bytes);

private:
    // One datagram: a connect request, or a data packet to acknowledge.
    void take(sys::UDPBlockStream& stream, const sys::Block& in, int length,
              const sys::NetAddress& from, sys::Block& out);
    void answer(std::uint8_t* status);

    Options options_;
    std::atomic<int> connectRequests_{0};
    std::atomic<int> mostBetweenAcks_{0};
    int freshSinceAck_ = 0;
    mutable std::mutex lock_;
    std::vector<std::uint8_t> received_;
    std::vector<std::vector<std::uint8_t>> packets_;
    std::vector<std::uint8_t> ring_;
    std::uint32_t backCount_ = 0;
    std::uint8_t inOrder_ = 0xFF;
    std::uint8_t latest_ = 0xFF;
    std::mt19937 random_;
    // Last: it serves from the members above, and stops before they go.
    UdpPeerThread peer_;
};

} // namespace vx::nazo::test
