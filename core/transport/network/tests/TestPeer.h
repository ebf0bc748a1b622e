#pragma once
// The far end of the network link as an adapter plays it, without sockets or threads: it echoes
// RESETs (with its extra header length) and TRANS packets, accepts DATA blocks out of order but
// delivers their payloads per stream strictly in block order, and answers every change of the
// host's map request bits with a MAP naming the blocks it lacks. It can also send inbound data
// to the host's input streams.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vx::nazo::vx3::transport::test {

using Datagram = std::vector<std::uint8_t>;

class TestPeer {
public:
    explicit TestPeer(std::uint8_t extraLength = 0) : extraLength_(extraLength) {}

    // One datagram from the host; the answers are appended to replies.
    void receive(const std::uint8_t* data, std::size_t size, std::vector<Datagram>& replies);
    // A DATA packet for the open inbound transaction of the stream (none when it has none).
    std::vector<Datagram> inboundData(std::uint8_t streamId, const std::vector<std::uint8_t>& data);

    // The payload bytes delivered per stream id, in order.
    std::map<std::uint8_t, std::vector<std::uint8_t>> delivered;
    std::map<std::uint8_t, std::uint64_t> deliveredBytes;
    // Off for long runs: only the counts are kept.
    bool keepPayload = true;
    bool echoResets = true;
    bool echoTrans = true;
    // Answers with a DATA packet instead of the first reset echo.
    bool dataBeforeResetEcho = false;
    std::uint32_t resetsSeen = 0;
    std::uint32_t transSeen = 0;
    std::uint32_t blocksDelivered = 0;
    // DATA packets of blocks delivered before (resends whose acknowledgement was lost).
    std::uint32_t staleFragments = 0;
    // Extra header bytes that were not zero, or DATA packets of an unannounced session.
    std::uint32_t faults = 0;

private:
    struct PendingBlock {
        bool complete = false;
        std::uint8_t received = 0;
        std::int32_t lastFragment = -1;
        std::uint8_t session = 0;
        std::array<std::vector<std::uint8_t>, 3> fragments;
        // Without kept payloads only the sizes are: a goodput run measures the link, not copies.
        std::array<std::size_t, 3> sizes{};
    };

    void onData(const std::uint8_t* data, std::size_t size);
    Datagram map() const;

    std::uint8_t extraLength_;
    std::uint8_t lastRequest_ = 0;
    std::uint32_t expected_ = 0;
    // Blocks ahead of the expected one that are complete: the MAP's number follows the furthest.
    std::uint32_t ahead_ = 0;
    std::array<PendingBlock, 1024> blocks_{};
    // Session byte to stream id, from the TRANS packets.
    std::map<std::uint8_t, std::uint8_t> sessions_;
    std::map<std::uint8_t, std::uint8_t> inboundSessions_;
    std::uint32_t outBlock_ = 0;
};

} // namespace vx::nazo::vx3::transport::test
