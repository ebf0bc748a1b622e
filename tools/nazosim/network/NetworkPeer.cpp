/*
 * Runs the adapter's end of the link as a state machine driven by datagrams and a clock value
 * passed in, appending what must go out to a list instead of sending it. A RESET clears both
 * directions, a TRANS ties a session byte to a stream, and DATA is then filed in a ring of blocks
 * that empties to the consumer from expected_ onwards. The other way, messages wait until their
 * stream is announced, then stay in unconfirmed_ as packets until a MAP releases them. The owner
 * has to call poll regularly, because resends happen nowhere else.
 */
#include "tools/nazosim/network/NetworkPeer.h"

#include "core/transport/Packet.h"

#include <algorithm>

namespace vx::nazosim {

namespace tp = nazo::vx3::transport::packet;

namespace network_peer {
// Block numbers count modulo 1024, the size of blocks_, so a masked number is also a valid index.
constexpr std::uint32_t BlockMask = 1023;
// Blocks this far ahead of the expected one or more are taken for old copies (the host's window
// is at most half the block numbers).
constexpr std::uint32_t Window = 512;
constexpr std::uint16_t LastFragment = 0x8000;
} // namespace network_peer

// The consumer is kept by reference and has to outlive the peer.
NetworkPeer::NetworkPeer(Consumer& consumer, std::uint8_t extraLength)
    : consumer_(consumer), extraLength_(extraLength) {}

bool NetworkPeer::reads(std::uint8_t stream) const {
    return inboundSession_.count(stream) != 0;
}

// Forgets messages still waiting as well as unconfirmed packets, but keeps the counters, which run
// on across resets. The consumer is told last, when the link's own state is already fresh.
void NetworkPeer::restart() {
    lastHostRequest_ = 0;
    expected_ = 0;
    ahead_ = 0;
    for (PendingBlock& block : blocks_) {
        block.complete = false;
        block.received = 0;
        block.lastFragment = -1;
        for (auto& fragment : block.fragments)
            fragment.clear();
    }
    streamOfSession_.clear();
    inboundSession_.clear();
    nextBlock_ = 0;
    ownRequest_ = 0;
    unconfirmed_.clear();
    waiting_.clear();
    consumer_.hostReset();
}

void NetworkPeer::receive(const std::uint8_t* data, std::size_t size, NetworkClock::time_point now,
                          std::vector<Datagram>& replies) {
    counters_.datagrams += 1;
    const std::optional<tp::View> view = tp::parse(data, size);
    if (!view || view->type != tp::Data) {
        counters_.otherPackets += 1;
        counters_.otherBytes += size;
    } else {
        counters_.dataPackets += 1;
        counters_.dataHeaderBytes += size - view->payloadLength;
        if ((view->flags & tp::FlagRetransmission) != 0)
            counters_.resentPayloadBytes += view->payloadLength;
        else
            counters_.dataPayloadBytes += view->payloadLength;
    }
    if (!view) {
        counters_.malformed += 1;
        return;
    }
    switch (view->type) {
    case tp::Reset: {
        counters_.resets += 1;
        restart();
        Datagram echo(data, data + tp::HeaderSize);
        echo[11] = extraLength_;
        replies.push_back(std::move(echo));
        // A reset starts the host's request counter afresh too.
        return;
    }
    case tp::Trans:
        onTrans(view->sessionSeq, view->payload, view->payloadLength);
        // The echo goes into the list before any data that this announcement releases in
        // sendQueued.
        replies.emplace_back(data, data + view->packetSize);
        sendQueued(now, replies);
        break;
    case tp::Data:
        onData(view->blockField, view->sessionSeq, view->payload, view->payloadLength);
        break;
    case tp::Map:
        onMap(view->blockField);
        break;
    case tp::MapReset:
        // The host could not place a MAP of ours; it goes on resending what it holds.
        counters_.mapResets += 1;
        break;
    default:
        break;
    }
    // Compared after the packet was handled, so the MAP already accounts for the block it brought.
    // A repeated request value gets no second MAP.
    const std::uint8_t request = view->flags & 7;
    if (request != lastHostRequest_) {
        lastHostRequest_ = request;
        replies.push_back(map());
    }
}

void NetworkPeer::onTrans(std::uint8_t sessionSeq, const std::uint8_t* payload,
                          std::uint32_t payloadLength) {
    if (payloadLength < 4) {
        counters_.malformed += 1;
        return;
    }
    const std::uint8_t stream = payload[0];
    streamOfSession_[sessionSeq] = stream;
    // Both sendQueued and reads look only here, so a stream announced without this flag can
    // deliver to the consumer but gets nothing sent.
    if ((tp::readU16(payload + 2) & tp::TransFlagInput) != 0)
        inboundSession_[stream] = sessionSeq;
}

void NetworkPeer::onData(std::uint16_t blockField, std::uint8_t sessionSeq,
                         const std::uint8_t* payload, std::uint32_t payloadLength) {
    using namespace network_peer;
    const auto stream = streamOfSession_.find(sessionSeq);
    if (stream == streamOfSession_.end()) {
        counters_.unknownSessions += 1;
        return;
    }
    const tp::BlockField field = tp::decodeBlockField(blockField);
    // Unsigned wrap-around keeps this right across the end of the numbers: with 1020 expected,
    // block 3 is at distance 7, while the old block 1019 comes out at 1023 and is refused as
    // stale.
    const std::uint32_t distance = (field.block - expected_) & BlockMask;
    if (distance >= Window || field.fragment >= 3) {
        counters_.staleFragments += 1;
        return;
    }
    PendingBlock& block = blocks_[field.block];
    // A complete block may still be waiting for the consumer, so a late copy must not touch its
    // fragments.
    if (block.complete)
        return;
    block.fragments[field.fragment].assign(payload, payload + payloadLength);
    block.received = static_cast<std::uint8_t>(block.received | (1u << field.fragment));
    // The stream as announced when the block came: a session is announced again for another
    // stream only once the host has its earlier blocks confirmed.
    block.stream = stream->second;
    if (field.last)
        block.lastFragment = field.fragment;
    // A fragment beyond the one marked last belongs to no block the host sent.
    if (block.lastFragment >= 0 && (block.received >> (block.lastFragment + 1)) != 0) {
        counters_.malformed += 1;
        block.received = 0;
        block.lastFragment = -1;
        return;
    }
    // Fragments may come in any order: with fragment 2 marked last, the block is complete once
    // received is 7, that is bits 0 to 2.
    if (block.lastFragment >= 0 && block.received == (1u << (block.lastFragment + 1)) - 1) {
        block.complete = true;
        ahead_ = std::max(ahead_, distance + 1);
    }
    deliverReady();
}

// Stops at the first incomplete or refused block. A refused one keeps its fragments and its
// complete mark, so the next call joins and offers it again, and holding stays true meanwhile. A
// block without bytes is passed over without asking the consumer.
void NetworkPeer::deliverReady() {
    using namespace network_peer;
    while (blocks_[expected_].complete) {
        PendingBlock& next = blocks_[expected_];
        std::vector<std::uint8_t> bytes;
        for (std::int32_t i = 0; i <= next.lastFragment; ++i)
            bytes.insert(bytes.end(), next.fragments[static_cast<std::size_t>(i)].begin(),
                         next.fragments[static_cast<std::size_t>(i)].end());
        counters_.holding = true;
        if (!bytes.empty() && !consumer_.deliver(next.stream, bytes.data(), bytes.size()))
            return;
        counters_.payloadBytes += bytes.size();
        next.complete = false;
        next.received = 0;
        next.lastFragment = -1;
        for (auto& fragment : next.fragments)
            fragment.clear();
        expected_ = (expected_ + 1) & BlockMask;
        // Cannot wrap below zero: a complete block at expected_ has already raised ahead_ to at
        // least 1.
        ahead_ -= 1;
        counters_.blocksDelivered += 1;
    }
    counters_.holding = false;
}

// A set bit means a missing block, and its place follows from the block number itself, not from
// the distance. With expected_ 5 and only block 7 complete, ahead_ is 3, the header names 8, and
// bits 5 and 6 make byte 0 of the bitmap 0x60. Blocks the consumer refused count as arrived.
Datagram NetworkPeer::map() const {
    using namespace network_peer;
    Datagram map(tp::HeaderSize + tp::MapPayloadSize, 0);
    tp::writeHeader(map.data(), tp::Map, ownRequest_, 0, tp::MapPayloadSize);
    const std::uint32_t a = (expected_ + ahead_) & BlockMask;
    tp::writeU16(map.data() + 6, static_cast<std::uint16_t>(a));
    std::uint8_t* bitmap = map.data() + tp::HeaderSize;
    for (std::uint32_t b = expected_; b != a; b = (b + 1) & BlockMask) {
        if (!blocks_[b].complete)
            bitmap[b >> 3] = static_cast<std::uint8_t>(bitmap[b >> 3] | (1u << (b & 7)));
    }
    return map;
}

void NetworkPeer::onMap(std::uint16_t blockField) {
    using namespace network_peer;
    // The host takes the adapter's blocks in order only: its MAP names the next one it wants,
    // and every block before it has arrived.
    const std::uint16_t wanted = static_cast<std::uint16_t>(blockField & BlockMask);
    while (!unconfirmed_.empty()) {
        // With 1 wanted and 1022 at the front, behind is 3 and the packet is released. An outdated
        // MAP wanting 1020 gives 1022, beyond the window, and releases nothing.
        const std::uint32_t behind = (wanted - unconfirmed_.front().block) & BlockMask;
        if (behind == 0 || behind > Window)
            break;
        unconfirmed_.pop_front();
    }
}

void NetworkPeer::send(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size,
                       NetworkClock::time_point now, std::vector<Datagram>& replies) {
    // Queued even when the stream is already announced, so that it cannot overtake earlier
    // messages.
    waiting_.emplace_back(stream, std::vector<std::uint8_t>(bytes, bytes + size));
    sendQueued(now, replies);
}

void NetworkPeer::sendQueued(NetworkClock::time_point now, std::vector<Datagram>& replies) {
    const std::size_t room = LargestDatagram - tp::HeaderSize;
    while (!waiting_.empty()) {
        const auto session = inboundSession_.find(waiting_.front().first);
        // The front message holds back all later ones, also those for streams the host already
        // reads, which keeps the order of the send calls.
        if (session == inboundSession_.end())
            return;
        // A message longer than a datagram goes in pieces; the host's reader joins them.
        const std::vector<std::uint8_t>& message = waiting_.front().second;
        for (std::size_t at = 0; at < message.size(); at += room)
            sendPacket(session->second, message.data() + at, std::min(room, message.size() - at),
                       now, replies);
        waiting_.pop_front();
    }
}

void NetworkPeer::sendPacket(std::uint8_t sessionSeq, const std::uint8_t* bytes, std::size_t size,
                             NetworkClock::time_point now, std::vector<Datagram>& replies) {
    using namespace network_peer;
    // Every packet asks for a MAP: the host confirms only what it is asked about.
    ownRequest_ = static_cast<std::uint8_t>((ownRequest_ + 1) & 7);
    Datagram packet(tp::HeaderSize + size, 0);
    tp::writeHeader(packet.data(), tp::Data,
                    static_cast<std::uint8_t>(tp::FlagBlockValid | ownRequest_), 0,
                    static_cast<std::uint32_t>(size));
    // Each packet is a whole block, its only fragment marked as the last: block 5 is written as
    // 0x8005.
    tp::writeU16(packet.data() + 6, static_cast<std::uint16_t>(LastFragment | nextBlock_));
    packet[8] = sessionSeq;
    std::copy(bytes, bytes + size, packet.begin() + tp::HeaderSize);
    // The copy for resending is stored before the packet is moved into the replies.
    unconfirmed_.push_back({nextBlock_, packet, now});
    nextBlock_ = static_cast<std::uint16_t>((nextBlock_ + 1) & BlockMask);
    counters_.packetsSent += 1;
    replies.push_back(std::move(packet));
}

void NetworkPeer::poll(NetworkClock::time_point now, std::vector<Datagram>& replies) {
    // Without this, a block the consumer refused would wait for the host's next DATA packet.
    deliverReady();
    // The front packet has the earliest send time, since packets are appended in sending order and
    // a resend stamps all of them alike, so checking it is enough.
    if (unconfirmed_.empty() || now - unconfirmed_.front().sentAt < ResendAfter)
        return;
    // The host drops every block after one it lacks: all of them go again, in order.
    ownRequest_ = static_cast<std::uint8_t>((ownRequest_ + 1) & 7);
    for (SentPacket& sent : unconfirmed_) {
        // Only the flags byte changes. The block number stays, and the whole batch shares one new
        // request value.
        sent.bytes[5] =
            static_cast<std::uint8_t>(tp::FlagBlockValid | tp::FlagRetransmission | ownRequest_);
        sent.sentAt = now;
        counters_.resends += 1;
        replies.push_back(sent.bytes);
    }
}

} // namespace vx::nazosim
