// The adapter's end of the network link, datagram by datagram: the host's blocks put together
// and handed on in order, the MAPs it answers, its own packets kept until confirmed.
#include "tools/nazosim/network/NetworkPeer.h"
#include "core/transport/Packet.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::nazosim {

namespace {

namespace tp = nazo::vx3::transport::packet;

// Stands in for the adapter behind the peer. It collects the bytes by stream as text, so a wrong
// order or a repeated block shows in a plain string comparison, and it can refuse data to play a
// consumer that is full.
class Recorder : public NetworkPeer::Consumer {
public:
    bool deliver(std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) override {
        // A refusal records nothing: the peer keeps the block and offers it again, and bytes
        // stored here would then appear twice.
        if (!room)
            return false;
        delivered[stream].append(reinterpret_cast<const char*>(bytes), size);
        return true;
    }
    void hostReset() override { resets += 1; }

    bool room = true;
    std::map<std::uint8_t, std::string> delivered;
    int resets = 0;
};

Datagram hostPacket(std::uint8_t type, std::uint8_t flags, const std::string& payload = {}) {
    Datagram packet(tp::HeaderSize + payload.size(), 0);
    tp::writeHeader(packet.data(), type, flags, 0, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), packet.begin() + tp::HeaderSize);
    return packet;
}

// Builds what the host announces a stream with, and serves as the expected echo too, which has to
// match it byte for byte.
Datagram trans(std::uint8_t sessionSeq, std::uint8_t stream, std::uint16_t flags) {
    Datagram packet(32, 0);
    tp::writeTrans(packet.data(), sessionSeq, stream, flags);
    return packet;
}

Datagram data(std::uint16_t block, std::uint8_t fragment, bool last, std::uint8_t sessionSeq,
              const std::string& payload, std::uint8_t request = 0) {
    Datagram packet =
        hostPacket(tp::Data, static_cast<std::uint8_t>(tp::FlagBlockValid | request), payload);
    // The block number is in the low bits, the fragment index from bit 12, and bit 15 marks the
    // last fragment. Block 1, fragment 1, last gives 0x0001 | 0x1000 | 0x8000 = 0x9001.
    tp::writeU16(packet.data() + 6,
                 static_cast<std::uint16_t>(block | (fragment << 12) | (last ? 0x8000 : 0)));
    packet[8] = sessionSeq;
    return packet;
}

// A peer with its consumer and a fixed time. The peer is told the time in its calls, so tests move
// it forward by argument instead of sleeping. Replies pile up until a test clears them.
struct Link {
    Recorder consumer;
    NetworkPeer peer{consumer};
    NetworkClock::time_point now = NetworkClock::now();
    std::vector<Datagram> replies;

    void give(const Datagram& datagram) {
        peer.receive(datagram.data(), datagram.size(), now, replies);
    }
    // The MAP of the replies so far: its block number, and the blocks it reports missing.
    bool lastMap(std::uint16_t& next, std::vector<int>& missing) const {
        // Searches from the newest reply back, because older MAPs may still be in the list.
        for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) {
            if (reply->size() != tp::HeaderSize + tp::MapPayloadSize || (*reply)[4] != tp::Map)
                continue;
            // Block numbers have 10 bits; the mask drops whatever else the field holds.
            next = tp::readU16(reply->data() + 6) & 0x3FF;
            missing.clear();
            for (int b = 0; b < 1024; ++b)
                if (((*reply)[tp::HeaderSize + (b >> 3)] >> (b & 7)) & 1)
                    missing.push_back(b);
            return true;
        }
        return false;
    }
};

} // namespace

TEST(NetworkPeer, HandsEachStreamOnInBlockOrderWhateverOrderTheBlocksCome) {
    Link link;
    // The session byte holds the sequence above bit 5 and the session below it: 0x21 is sequence 1
    // of session 1, 0x22 sequence 1 of session 2.
    link.give(trans(0x21, 0, 0));
    link.give(trans(0x22, 4, 0));
    // Block 1 (two fragments, the last first) and block 2 come before block 0.
    link.give(data(1, 1, true, 0x21, "DE"));
    link.give(data(1, 0, false, 0x21, "BC"));
    // Blocks are numbered across the whole link, not per stream, so this block of stream 4 also
    // waits for block 0 of stream 0. Its request bits go from 0 to 1.
    link.give(data(2, 0, true, 0x22, "mgmt", 1));
    EXPECT_TRUE(link.consumer.delivered.empty());
    std::uint16_t next = 0;
    std::vector<int> missing;
    ASSERT_TRUE(link.lastMap(next, missing)) << "a change of the request bits asks for a MAP";
    // One past the highest block seen, which is 2; the gap at block 0 is reported in the bitmap,
    // not by this number.
    EXPECT_EQ(next, 3);
    EXPECT_EQ(missing, std::vector<int>{0});

    link.give(data(0, 0, true, 0x21, "A", 2));
    // A repeat of block 0, then of a fragment of block 1, both already handed on: neither may add
    // to the text or the counters.
    link.give(data(0, 0, true, 0x21, "A", 2));
    link.give(data(1, 0, false, 0x21, "BC", 2));
    EXPECT_EQ(link.consumer.delivered[0], "ABCDE");
    EXPECT_EQ(link.consumer.delivered[4], "mgmt");
    ASSERT_TRUE(link.lastMap(next, missing));
    EXPECT_EQ(next, 3);
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(link.peer.counters().blocksDelivered, 3u);
    // "A", "BCDE" and "mgmt" make 1 + 4 + 4 bytes.
    EXPECT_EQ(link.peer.counters().payloadBytes, 9u);
}

TEST(NetworkPeer, KeepsBlocksTheConsumerHasNoRoomForAndHandsThemOnLater) {
    Link link;
    link.give(trans(0x21, 0, 0));
    link.consumer.room = false;
    link.give(data(0, 0, true, 0x21, "one"));
    link.give(data(1, 0, true, 0x21, "two"));
    // Polling offers the held blocks again; with the consumer still full, they must stay held and
    // not be dropped.
    link.peer.poll(link.now, link.replies);
    EXPECT_TRUE(link.consumer.delivered.empty());
    EXPECT_TRUE(link.peer.counters().holding);
    link.consumer.room = true;
    // No new datagram is needed to get the held blocks moving, and they come out in block order.
    link.peer.poll(link.now, link.replies);
    EXPECT_EQ(link.consumer.delivered[0], "onetwo");
    EXPECT_FALSE(link.peer.counters().holding);
}

TEST(NetworkPeer, TheAdaptersMessagesWaitForTheHostsInputAndGoAgainUntilConfirmed) {
    Link link;
    const std::string longMessage(2000, 'x');
    // 2000 bytes are more than one datagram takes. The message is queued, since no input stream
    // has been announced to carry it.
    link.peer.send(5, reinterpret_cast<const std::uint8_t*>(longMessage.data()), longMessage.size(),
                   link.now, link.replies);
    EXPECT_TRUE(link.replies.empty()) << "the host reads no stream yet";

    link.give(trans(0x43, 5, tp::TransFlagInput));
    ASSERT_EQ(link.replies.size(), 3u) << "the TRANS echo, then the message in two packets";
    EXPECT_EQ(link.replies[0], trans(0x43, 5, tp::TransFlagInput));
    std::size_t carried = 0;
    for (std::uint16_t block = 0; block < 2; ++block) {
        const Datagram& packet = link.replies[1 + block];
        ASSERT_LE(packet.size(), NetworkPeer::LargestDatagram);
        const auto view = tp::parse(packet.data(), packet.size());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->type, tp::Data);
        EXPECT_EQ(view->sessionSeq, 0x43);
        // The message is split into two blocks, 0x8000 and 0x8001, each a single fragment marked
        // last, not into fragments of one block.
        EXPECT_EQ(view->blockField, 0x8000 | block);
        carried += view->payloadLength;
    }
    EXPECT_EQ(carried, longMessage.size());

    link.replies.clear();
    // Exactly one resend interval after the first sending is already enough.
    link.peer.poll(link.now + NetworkPeer::ResendAfter, link.replies);
    ASSERT_EQ(link.replies.size(), 2u) << "both go again: the host takes blocks in order only";
    EXPECT_NE(link.replies[0][5] & tp::FlagRetransmission, 0);

    // The host's MAP: it expects block 1 next, so block 0 arrived.
    Datagram map = hostPacket(tp::Map, 0, std::string(tp::MapPayloadSize, '\0'));
    // The number confirms the blocks below it, and the zero bitmap reports none missing, so block
    // 1 alone is still unconfirmed.
    tp::writeU16(map.data() + 6, 1);
    link.give(map);
    link.replies.clear();
    // Two intervals after the resend above, so block 1 is due again while block 0 must stay away.
    link.peer.poll(link.now + 3 * NetworkPeer::ResendAfter, link.replies);
    ASSERT_EQ(link.replies.size(), 1u);
    EXPECT_EQ(tp::readU16(link.replies[0].data() + 6) & 0x3FF, 1);
    // Expecting block 2 confirms block 1 as well; after that, no amount of waiting brings a
    // resend.
    tp::writeU16(map.data() + 6, 2);
    link.give(map);
    link.replies.clear();
    link.peer.poll(link.now + 5 * NetworkPeer::ResendAfter, link.replies);
    EXPECT_TRUE(link.replies.empty());
}

TEST(NetworkPeer, AResetStartsTheLinkAfresh) {
    Recorder consumer;
    // The 4 is the number of extra header bytes that the reset's echo has to name.
    NetworkPeer peer(consumer, 4);
    std::vector<Datagram> replies;
    const auto give = [&](const Datagram& datagram) {
        peer.receive(datagram.data(), datagram.size(), NetworkClock::now(), replies);
    };
    give(trans(0x21, 0, 0));
    // Block 1 is held back for want of block 0. The reset has to drop it, or it would follow "new"
    // at the end of the test.
    give(data(1, 0, true, 0x21, "ahead"));
    const Datagram reset = hostPacket(tp::Reset, tp::FlagEcho);
    replies.clear();
    give(reset);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0][4], tp::Reset);
    EXPECT_EQ(replies[0][11], 4) << "the echo names the extra header bytes the adapter wants";
    EXPECT_EQ(consumer.resets, 1);
    // The old session is gone, and block 0 is expected again.
    give(data(0, 0, true, 0x21, "old"));
    EXPECT_EQ(peer.counters().unknownSessions, 1u);
    // The same session number 1, now with sequence 2, makes 0x41.
    give(trans(0x41, 0, 0));
    give(data(0, 0, true, 0x41, "new"));
    EXPECT_EQ(consumer.delivered[0], "new");
}

TEST(NetworkPeer, DatagramsThatBreakTheFormatHandNothingOn) {
    struct Case {
        const char* what;
        Datagram datagram;
    };
    Datagram shortLength = data(0, 0, true, 0x21, "abc");
    tp::writeU16(shortLength.data() + 2, 11);
    Datagram longLength = data(0, 0, true, 0x21, "abc");
    tp::writeU16(longLength.data() + 2, 40);
    Datagram extraPastEnd = data(0, 0, true, 0x21, "abc");
    // Byte 11 counts the extra header bytes; 200 of them would put the payload far past the end of
    // this short datagram.
    extraPastEnd[11] = 200;
    // Each entry breaks one rule and leaves the rest of the datagram sound. Block numbers wrap at
    // 1024, so a block 600 ahead is equally one 424 behind.
    const Case cases[] = {
        {"shorter than a header", Datagram(15, 0)},
        {"length below the header's", shortLength},
        {"length past the datagram", longLength},
        {"extra bytes past the datagram", extraPastEnd},
        {"fragment index 3", data(0, 3, true, 0x21, "abc")},
        {"a block 600 ahead", data(600, 0, true, 0x21, "abc")},
        {"an unannounced session", data(0, 0, true, 0x31, "abc")},
    };
    for (const Case& c : cases) {
        // A fresh link for each case, so that what one datagram leaves behind cannot hide the next
        // one's effect.
        Link link;
        link.give(trans(0x21, 0, 0));
        link.give(c.datagram);
        // Block 1 is sound but has to wait for block 0. If the broken datagram had been taken as
        // block 0, even as an empty one, "later" would now be handed on.
        link.give(data(1, 0, true, 0x21, "later"));
        EXPECT_TRUE(link.consumer.delivered.empty()) << c.what;
    }
    // A fragment past the one marked last makes no block of what came; a sound resend does.
    Link link;
    link.give(trans(0x21, 0, 0));
    link.give(data(0, 1, true, 0x21, "b"));
    // Fragment 1 was marked last, so fragment 2 contradicts it. The "a" that follows does not
    // complete the block; "b" has to come again, and "c" never appears in the result.
    link.give(data(0, 2, false, 0x21, "c"));
    link.give(data(0, 0, false, 0x21, "a"));
    EXPECT_TRUE(link.consumer.delivered.empty());
    link.give(data(0, 1, true, 0x21, "b"));
    EXPECT_EQ(link.consumer.delivered[0], "ab");
}

} // namespace vx::nazosim
