#pragma once
// The adapter's end of the host's network link, without sockets or threads: it echoes the host's
// RESET (which starts the link afresh) and TRANS packets, puts the host's DATA blocks together
// (they may arrive out of order, lost or more than once) and hands each stream's bytes on
// strictly in block order, and answers every change of the host's map request bits with a MAP
// naming the next block it expects and the ones it still lacks. The other way it cuts what the
// adapter says into DATA packets of the stream the host reads, numbers them as blocks of one
// packet, keeps them until a MAP of the host confirms them and sends them again when none does
// in time. Every datagram is checked against its own length before use.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace vx::nazosim {

using Datagram = std::vector<std::uint8_t>;
using NetworkClock = std::chrono::steady_clock;

class NetworkPeer {
public:
    // Where the host's streams go; called from inside receive and poll.
    class Consumer {
    public:
        virtual ~Consumer() = default;
        // One block's bytes of a stream, in order. False: no room now; the block is kept and
        // offered again by the next receive or poll, and the blocks after it wait.
        virtual bool deliver(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) = 0;
        // The host reset the link: what it sent before is no longer part of any stream.
        virtual void hostReset() = 0;
    };

    // The host's datagram buffers hold this much: no packet of the adapter is longer.
    static constexpr std::size_t LargestDatagram = 1472;
    // An unconfirmed packet of the adapter is sent again after this long.
    static constexpr std::chrono::milliseconds ResendAfter{30};

    explicit NetworkPeer(Consumer& consumer, std::uint8_t extraLength = 0);

    // One datagram from the host; the answers are appended to replies.
    void receive(const std::uint8_t* data, std::size_t size, NetworkClock::time_point now,
                 std::vector<Datagram>& replies);
    // Bytes for a stream the host reads, as one message of it. Kept until the host has
    // announced its reading of the stream.
    void send(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size,
              NetworkClock::time_point now, std::vector<Datagram>& replies);
    // The timers: blocks held back by the consumer, and resends of the adapter's packets.
    void poll(NetworkClock::time_point now, std::vector<Datagram>& replies);

    struct Counters {
        std::uint64_t datagrams = 0;
        // Stream bytes handed to the consumer.
        std::uint64_t payloadBytes = 0;
        std::uint32_t resets = 0;
        std::uint32_t blocksDelivered = 0;
        // DATA packets of blocks already delivered or too far ahead, and ones of no announced
        // transaction.
        std::uint32_t staleFragments = 0;
        std::uint32_t unknownSessions = 0;
        std::uint32_t malformed = 0;
        std::uint32_t mapResets = 0;
        std::uint32_t packetsSent = 0;
        std::uint32_t resends = 0;
        // Where the host's datagram bytes went: DATA packets (their headers, with the extra
        // header bytes; the payloads of resent packets, marked so, and of every other), and all
        // other packets (RESET, TRANS, NOP, MAP, MAPRESET and what does not parse) whole.
        std::uint64_t dataPackets = 0;
        std::uint64_t dataHeaderBytes = 0;
        std::uint64_t dataPayloadBytes = 0;
        std::uint64_t resentPayloadBytes = 0;
        std::uint64_t otherPackets = 0;
        std::uint64_t otherBytes = 0;
        // Complete blocks waiting for the consumer's room.
        bool holding = false;
    };
    const Counters& counters() const { return counters_; }
    // Whether the host has announced that it reads the stream.
    bool reads(std::uint8_t stream) const;

private:
    struct PendingBlock {
        bool complete = false;
        std::uint8_t received = 0;
        std::int32_t lastFragment = -1;
        std::uint8_t stream = 0;
        std::array<std::vector<std::uint8_t>, 3> fragments;
    };
    struct SentPacket {
        std::uint16_t block = 0;
        Datagram bytes;
        NetworkClock::time_point sentAt;
    };

    void restart();
    void onTrans(std::uint8_t sessionSeq, const std::uint8_t* payload, std::uint32_t payloadLength);
    void onData(std::uint16_t blockField, std::uint8_t sessionSeq, const std::uint8_t* payload,
                std::uint32_t payloadLength);
    void onMap(std::uint16_t blockField);
    // Hands on the complete blocks at the front, while the consumer takes them.
    void deliverReady();
    Datagram map() const;
    void sendQueued(NetworkClock::time_point now, std::vector<Datagram>& replies);
    void sendPacket(std::uint8_t sessionSeq, const std::uint8_t* bytes, std::size_t size,
                    NetworkClock::time_point now, std::vector<Datagram>& replies);

    Consumer& consumer_;
    std::uint8_t extraLength_;
    Counters counters_;

    // The host's blocks.
    std::uint8_t lastHostRequest_ = 0;
    std::uint32_t expected_ = 0;
    // Blocks from the expected one to the furthest complete one: the MAP's number follows it.
    std::uint32_t ahead_ = 0;
    std::array<PendingBlock, 1024> blocks_{};
    // Session/sequence byte to stream id, from the TRANS packets; and the byte of the inbound
    // transaction of each stream the host reads.
    std::map<std::uint8_t, std::uint8_t> streamOfSession_;
    std::map<std::uint8_t, std::uint8_t> inboundSession_;

    // The adapter's blocks.
    std::uint16_t nextBlock_ = 0;
    std::uint8_t ownRequest_ = 0;
    std::deque<SentPacket> unconfirmed_;
    // Messages for streams the host has not announced yet.
    std::deque<std::pair<std::uint8_t, std::vector<std::uint8_t>>> waiting_;
};

} // namespace vx::nazosim
