/*
 * Plays the receiving end of the link in memory, one datagram at a time. Resets and TRANS packets
 * are echoed, and TRANS packets also teach it which stream a session belongs to, so they have to
 * come before that session's DATA. DATA fragments gather in a ring of 1024 block slots, and
 * completed blocks are delivered in order from the expected one on. A change in the request bits
 * is answered with a MAP built from the same ring. There is no locking here, so a caller using
 * several threads must bring its own.
 */
#include "core/transport/network/tests/TestPeer.h"

#include "core/transport/Packet.h"

#include <cstring>

namespace vx::nazo::vx3::transport::test {

void TestPeer::receive(const std::uint8_t* data, std::size_t size, std::vector<Datagram>& replies) {
    const std::optional<packet::View> view = packet::parse(data, size);
    if (!view)
        return;
    switch (view->type) {
    case packet::Reset:
        resetsSeen += 1;
        // The DATA packet goes ahead of the echo, which still follows if echoResets is on. The
        // flag clears itself, so one reset meets this.
        if (dataBeforeResetEcho) {
            dataBeforeResetEcho = false;
            Datagram data_packet(packet::HeaderSize + 4, 0);
            packet::writeHeader(data_packet.data(), packet::Data, 0, 0, 4);
            replies.push_back(data_packet);
        }
        if (echoResets) {
            Datagram echo(data, data + packet::HeaderSize);
            echo[11] = extraLength_;
            replies.push_back(echo);
        }
        return;
    case packet::Trans:
        transSeen += 1;
        // Byte 0 of the payload is the stream id and the flags start at byte 2, hence the minimum
        // of 4. A later TRANS for the same input stream replaces its session.
        if (view->payloadLength >= 4) {
            const std::uint16_t flags = packet::readU16(view->payload + 2);
            if ((flags & packet::TransFlagInput) != 0)
                inboundSessions_[view->payload[0]] = view->sessionSeq;
            sessions_[view->sessionSeq] = view->payload[0];
        }
        if (echoTrans)
            replies.emplace_back(data, data + view->packetSize);
        break;
    case packet::Data:
        onData(data, size);
        break;
    default:
        break;
    }
    // Checked after the packet itself was handled, so a MAP requested by a DATA packet already
    // accounts for that packet. Resets return earlier and do not touch the remembered bits.
    const std::uint8_t request = view->flags & 7;
    if (request != lastRequest_) {
        lastRequest_ = request;
        replies.push_back(map());
    }
}

void TestPeer::onData(const std::uint8_t* data, std::size_t size) {
    // Dereferenced unchecked because receive() has already parsed the same bytes.
    const packet::View view = *packet::parse(data, size);
    if (view.extraLength != extraLength_)
        faults += 1;
    for (std::uint8_t i = 0; i < view.extraLength; ++i) {
        if (data[packet::HeaderSize + i] != 0)
            faults += 1;
    }
    if (sessions_.find(view.sessionSeq) == sessions_.end())
        faults += 1;
    const packet::BlockField field = packet::decodeBlockField(view.blockField);
    // Distance forward on the ring of 1024. With 1022 expected, block 1 gives 3 and is ahead,
    // while block 1020 gives 1022 and counts as stale because it lies in the far half.
    const std::uint32_t distance = (field.block - expected_) & 1023;
    if (distance >= 512 || field.fragment >= 3) {
        staleFragments += 1;
        return;
    }
    PendingBlock& block = blocks_[field.block];
    if (block.complete)
        return;
    if (keepPayload)
        block.fragments[field.fragment].assign(view.payload, view.payload + view.payloadLength);
    block.sizes[field.fragment] = view.payloadLength;
    block.received = static_cast<std::uint8_t>(block.received | (1u << field.fragment));
    block.session = view.sessionSeq;
    if (field.last)
        block.lastFragment = field.fragment;
    // The last fragment may arrive before the others. If it is number 2, the block is complete
    // once received equals (1 << 3) - 1 = 7.
    if (block.lastFragment >= 0 && block.received == (1u << (block.lastFragment + 1)) - 1) {
        block.complete = true;
        if (distance + 1 > ahead_)
            ahead_ = distance + 1;
    }
    while (blocks_[expected_].complete) {
        PendingBlock& next = blocks_[expected_];
        // The stream is looked up at delivery. A session without a TRANS was counted as a fault on
        // arrival, and its bytes go to stream id 0, the map's default value.
        const std::uint8_t streamId = sessions_[next.session];
        for (std::int32_t i = 0; i <= next.lastFragment; ++i) {
            deliveredBytes[streamId] += next.sizes[static_cast<std::size_t>(i)];
            if (keepPayload) {
                std::vector<std::uint8_t>& out = delivered[streamId];
                out.insert(out.end(), next.fragments[i].begin(), next.fragments[i].end());
            }
        }
        // Cleared in place: the fragments keep their storage for the block number's next use.
        next.complete = false;
        next.received = 0;
        next.lastFragment = -1;
        for (std::vector<std::uint8_t>& fragment : next.fragments)
            fragment.clear();
        expected_ = (expected_ + 1) & 1023;
        // Falls as expected_ rises, so their sum still points just past the furthest completed
        // block.
        ahead_ -= 1;
        blocksDelivered += 1;
    }
}

Datagram TestPeer::map() const {
    Datagram map(packet::HeaderSize + packet::MapPayloadSize, 0);
    packet::writeHeader(map.data(), packet::Map, 0, 0, packet::MapPayloadSize);
    // If 5 is expected and only 7 is complete, ahead_ is 3, the MAP names 8, and the bits of
    // blocks 5 and 6 are set as lacking.
    const std::uint32_t a = (expected_ + ahead_) & 1023;
    packet::writeU16(map.data() + 6, static_cast<std::uint16_t>(a));
    std::uint8_t* bitmap = map.data() + packet::HeaderSize;
    for (std::uint32_t b = expected_; b != a; b = (b + 1) & 1023) {
        // The bitmap is indexed by the block number itself, not by its distance: block 13 is bit 5
        // of byte 1.
        if (!blocks_[b].complete)
            bitmap[b >> 3] = static_cast<std::uint8_t>(bitmap[b >> 3] | (1u << (b & 7)));
    }
    return map;
}

std::vector<Datagram> TestPeer::inboundData(std::uint8_t streamId,
                                            const std::vector<std::uint8_t>& data) {
    const auto found = inboundSessions_.find(streamId);
    if (found == inboundSessions_.end())
        return {};
    Datagram datagram(packet::HeaderSize + data.size(), 0);
    packet::writeHeader(datagram.data(), packet::Data, packet::FlagBlockValid, 0,
                        static_cast<std::uint32_t>(data.size()));
    datagram[8] = found->second;
    packet::writeU16(datagram.data() + 6, static_cast<std::uint16_t>(0x8000 | outBlock_));
    // The number advances when the packet is built, whether or not it is then sent. Without an
    // inbound session the early return leaves it alone.
    outBlock_ = (outBlock_ + 1) & 1023;
    std::memcpy(datagram.data() + packet::HeaderSize, data.data(), data.size());
    return {datagram};
}

} // namespace vx::nazo::vx3::transport::test
