#pragma once
// The adapter's side of the stream packets on the direct path: the host's bulk bytes are cut
// into packets (each padded to 4 bytes), TRANS packets tie a session to a stream, the atoms of
// the management stream (4), each a whole message, go to the adapter and every other stream's atoms
// to that stream's head; the adapter's replies and events go back as DATA packets of the input
// stream (5), with the session and sequence its announcement gave. Each endpoint's bytes come from
// one thread at a time, and two endpoints' threads may call at once: the packets are cut and the
// sessions and the management stream handled under the link's lock, and each head's stream is
// decoded under a lock of its own, so that one head's decoding never waits for another's.

#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/HeadStream.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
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

    // The bulk OUT endpoints: management (and the pictures of all but the largest adapters),
    // and the picture endpoints of the largest adapters' low and high heads.
    static constexpr std::uint8_t ManagementEndpoint = 0x02;
    static constexpr std::uint8_t LowHeadsOut = 0x08;
    static constexpr std::uint8_t HighHeadsOut = 0x0B;

    // Bulk OUT bytes of one endpoint in any pieces. Each endpoint is cut into packets on its
    // own: the transfers of two endpoints interleave anywhere, never inside one endpoint.
    void receive(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size);
    // The bytes of a channel that carries every endpoint as one stream (the simulator's TCP
    // and pipe channels), cut as the management endpoint's.
    void receive(const std::uint8_t* bytes, std::size_t size);
    // A new host: the bytes of a packet the last one left unfinished, its sessions and what the
    // adapter said for it are dropped. The heads keep what they show.
    void restart();

    // The network path: a stream's bytes in order, as the adapter's network receiver puts the
    // host's blocks together (a management atom may be cut anywhere).
    void receiveStream(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size);
    // From now on the adapter's messages go to `sender` (its network path), not to bulk IN.
    void sendOverNetwork(std::function<void(Message)> sender);
    // The host reset the network link: the atom it left unfinished is dropped.
    void restartNetwork();

    // Called after every packet a head's stream took, with the stream id and the head, on the
    // thread that gave the bytes and under the head's lock. Set before the first bytes come.
    using HeadObserver = std::function<void(std::uint8_t stream, const HeadStream& head)>;
    void setHeadObserver(HeadObserver observer) { headObserver_ = std::move(observer); }

    // The head of each picture stream seen so far, by stream id; read only while no bytes come.
    const std::map<std::uint8_t, HeadStream>& heads() const { return heads_; }
    // Reads the head of that stream under its lock, while bytes may come; false without one.
    bool readHead(std::uint8_t stream, const std::function<void(const HeadStream&)>& read) const;
    std::size_t droppedPackets() const;
    // The processor time of every head's drawing threads so far: the adapter's work beside the
    // thread that feeds the link.
    std::chrono::nanoseconds drawingWork() const;

private:
    // A piece of a head's stream, cut under the link's lock and decoded after it.
    struct HeadPiece {
        std::uint8_t stream;
        std::vector<std::uint8_t> bytes;
    };
    // Under lock_: cuts an endpoint's bytes into packets.
    void cut(std::uint8_t endpoint, const std::uint8_t* bytes, std::size_t size,
             std::vector<HeadPiece>& pieces);
    // Under lock_: a head's pieces go to `pieces`.
    void packet(const std::uint8_t* bytes, std::size_t size, std::vector<HeadPiece>& pieces);
    void toHeads(std::vector<HeadPiece>& pieces);
    void fromAdapter(Message message);
    void sendToHost(const Message& message);

    Adapter& adapter_;
    Sender sender_;
    // Guards everything below but the heads' decoding, which each head's lock guards.
    mutable std::mutex lock_;
    // What each endpoint's last transfer left of an unfinished packet.
    std::map<std::uint8_t, std::vector<std::uint8_t>> pending_;
    // The stream of each session the host announced.
    std::map<std::uint8_t, std::uint8_t> streamOfSession_;
    // The session/sequence byte the host reads the management input with; none until announced.
    std::optional<std::uint8_t> inputSessionSeq_;
    // What the adapter said before the host announced its input.
    std::deque<Message> unsent_;
    std::map<std::uint8_t, HeadStream> heads_;
    mutable std::map<std::uint8_t, std::mutex> headLocks_;
    std::size_t dropped_ = 0;
    HeadObserver headObserver_;
    std::function<void(Message)> networkSender_;
    // The management bytes of the network path that do not make a whole atom yet.
    std::vector<std::uint8_t> networkManagement_;
};

} // namespace vx::nazosim
