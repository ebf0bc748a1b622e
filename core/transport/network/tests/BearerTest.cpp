/*
 * Checks how a packet bearer on top of a block stream sizes its TUs, recycles them and decides
 * when to read. MtuStream takes the place of the socket: it records what is sent, hands out
 * datagrams from its inbox and counts reads and freed blocks. The bearer owns the stream, so the
 * raw reference a test keeps is valid only as long as the bearer. A TuHandle gives its TU back to
 * the bearer when it is reset, which is why handles are declared after the bearer and go first.
 */
#include "core/sys/threads/Flag.h"
#include "core/transport/network/BlockStreamPacketBearer.h"
#include "core/transport/network/tests/NetworkTestAccess.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::transport {
namespace {

// A datagram stream of a given MTU that records what it sends and reads what it is given.
class MtuStream : public sys::BlockStream {
public:
    explicit MtuStream(std::uint32_t mtu) : mtu_(mtu) {}
    int send(sys::Block& block, std::uint32_t length) override {
        // Copies the first length bytes, since the block belongs to a TU that may be used again
        // after the call.
        sent.emplace_back(block.bytes.begin(), block.bytes.begin() + length);
        return static_cast<int>(length);
    }
    int receive(sys::Block& block, int& length) override {
        reads += 1;
        length = 0;
        if (inbox.empty())
            return 0;
        // The datagram has to fit the block, which holds mtu_ - 28 bytes.
        std::copy(inbox.front().begin(), inbox.front().end(), block.bytes.begin());
        length = static_cast<int>(inbox.front().size());
        inbox.erase(inbox.begin());
        // The flag stays up while datagrams remain and falls with the last one. Filling the inbox
        // does not raise it, so a test does that itself.
        if (inbox.empty())
            readable.lower();
        return length;
    }
    int sendTo(sys::Block&, std::uint32_t, const sys::NetAddress&) override { return 0; }
    int receiveFrom(sys::Block&, int&, sys::NetAddress*&) override { return 0; }
    void freeBlock(sys::Block* block) override {
        delete block;
        freed += 1;
    }
    sys::Block* allocateBlock() override {
        auto* block = new sys::Block;
        // 28 bytes are the IPv4 header of 20 and the UDP header of 8. An MTU of 1500 leaves 1472,
        // and one of 100 leaves 72.
        block->bytes.resize(mtu_ - 28);
        return block;
    }
    sys::IWaitable& getWaitable() override { return readable; }

    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::vector<std::uint8_t>> inbox;
    sys::Flag readable{false, true};
    int reads = 0;
    int freed = 0;

private:
    std::uint32_t mtu_;
};

class BearerOwner : public sys::Identity {
public:
    BearerOwner() : Identity("UnreliableTransport", "peer", nullptr) {}
};

TEST(Bearer, TheTuSizeIsTheMtuLessTheDatagramHeaders) {
    BearerOwner owner;
    for (auto [mtu, tu] : {std::pair{1500u, 1472}, std::pair{100u, 72}}) {
        BlockingBlockStreamPacketBearer bearer(owner, std::make_unique<MtuStream>(mtu));
        EXPECT_EQ(bearer.tuSize(), tu);
    }
}

TEST(Bearer, GivenBackTusAreReusedOldestFirst) {
    BearerOwner owner;
    BlockingBlockStreamPacketBearer bearer(owner, std::make_unique<MtuStream>(1500));
    TuHandle first = bearer.allocate();
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::totalTus(bearer), 1u);
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::tusInPool(bearer), 0u);
    // Kept for comparison only: the TU goes back to the pool before the address is used.
    TuBuffer* address = first.get();
    TuHandle second = bearer.allocate();
    // The order of the two resets matters, because the first TU given back must be the first
    // handed out again.
    first.reset();
    second.reset();
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::tusInPool(bearer), 2u);
    // The temporary handle returns its TU at the end of the statement. The total stays at 2, as a
    // pooled TU was used and no new one made.
    EXPECT_EQ(bearer.allocate().get(), address);
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::totalTus(bearer), 2u);
}

TEST(Bearer, APoolAboveItsCeilingFreesWhatComesBack) {
    BearerOwner owner;
    auto stream = std::make_unique<MtuStream>(100);
    MtuStream& raw = *stream;
    BlockingBlockStreamPacketBearer bearer(owner, std::move(stream));
    std::vector<TuHandle> handles;
    // All handles are held at once, so the pool cannot serve any of them and PoolCeiling + 2 TUs
    // come into being.
    for (std::size_t i = 0; i < BlockStreamPacketBearerBase::PoolCeiling + 2; ++i)
        handles.push_back(bearer.allocate());
    // Taken after the allocations, so that the difference counts what clear() causes.
    const int freedBefore = raw.freed;
    handles.clear();
    // The pool may go one past its ceiling before it frees. Of PoolCeiling + 2 returned TUs,
    // PoolCeiling + 1 stay and one is freed, which also lowers the total.
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::tusInPool(bearer),
              BlockStreamPacketBearerBase::PoolCeiling + 1);
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::totalTus(bearer),
              BlockStreamPacketBearerBase::PoolCeiling + 1);
    EXPECT_EQ(raw.freed, freedBefore + 1);
}

TEST(Bearer, ReceiveReadsOnlyWhenTheStreamIsReadable) {
    BearerOwner owner;
    auto stream = std::make_unique<MtuStream>(1500);
    MtuStream& raw = *stream;
    BlockingBlockStreamPacketBearer bearer(owner, std::move(stream));
    TuHandle tu = bearer.allocate();
    EXPECT_EQ(bearer.receive(*tu), 0);
    // The bearer asks the waitable first, so the stream is not touched at all while its flag is
    // down.
    EXPECT_EQ(raw.reads, 0);
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::bytesReceived(bearer), 0u);

    raw.inbox.push_back(std::vector<std::uint8_t>(20, 7));
    raw.readable.raise();
    EXPECT_EQ(bearer.receive(*tu), 20);
    EXPECT_EQ(tu->data()[19], 7);
    EXPECT_EQ(BlockStreamPacketBearerBaseTestAccess::bytesReceived(bearer), 20u);

    // The TU still holds the 20 bytes received, but the length passed in decides, and 16 go out.
    bearer.send(*tu, 16);
    ASSERT_EQ(raw.sent.size(), 1u);
    EXPECT_EQ(raw.sent[0].size(), 16u);
}

} // namespace
} // namespace vx::nazo::vx3::transport
