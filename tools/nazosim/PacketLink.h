#pragma once
// The adapter's side of the stream packets on the direct path: the host's bulk bytes are cut
// into packets (each padded to 4 bytes), TRANS packets tie a session to a stream, the atoms of
// the management stream (4), each a whole message, go to the adapter and every other stream's atoms
// to that stream's head; the adapter's replies and events go back as DATA packets of the input
// stream (5), with the session and sequence its announcement gave. Not thread-safe: one caller at a
// time.

#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/HeadStream.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vx::nazosim {

class PacketLink {
public:
    static constexpr std::uint8_t ManagementOut = 4;
    static constexpr std::uint8_t ManagementIn = 5;

    // One packet for the host's bulk IN endpoint.
    using Sender = std::function<void(std::vector<std::uint8_t>)>;

    // The adapter's sink is this link's from now on.
    PacketLink(Adapter& adapter, Sender sender);
    ~PacketLink();
    PacketLink(const PacketLink&) = delete;
    PacketLink& operator=(const PacketLink&) = delete;

    // Bulk OUT bytes in any pieces.
    void receive(const std::uint8_t* bytes, std::size_t size);
    // A new host: the bytes of a packet the last one left unfinished, its sessions and what the
    // adapter said for it are dropped. The heads keep what they show.
    void restart();

    // Called after every packet a head's stream took, with the stream id and the head.
    using HeadObserver = std::function<void(std::uint8_t stream, const HeadStream& head)>;
    void setHeadObserver(HeadObserver observer) { headObserver_ = std::move(observer); }

    // The head of each picture stream seen so far, by stream id.
    const std::map<std::uint8_t, HeadStream>& heads() const { return heads_; }
    std::size_t droppedPackets() const { return dropped_; }

private:
    void packet(const std::uint8_t* bytes, std::size_t size);
    void fromAdapter(Message message);
    void sendToHost(const Message& message);

    Adapter& adapter_;
    Sender sender_;
    std::vector<std::uint8_t> pending_;
    // The stream of each session the host announced.
    std::map<std::uint8_t, std::uint8_t> streamOfSession_;
    // The session/sequence byte the host reads the management input with; none until announced.
    std::optional<std::uint8_t> inputSessionSeq_;
    // What the adapter said before the host announced its input.
    std::deque<Message> unsent_;
    std::map<std::uint8_t, HeadStream> heads_;
    std::size_t dropped_ = 0;
    HeadObserver headObserver_;
};

} // namespace vx::nazosim
