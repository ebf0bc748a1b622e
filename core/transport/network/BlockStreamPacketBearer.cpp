/*
 * Moves packets between the link and a datagram stream by wrapping one stream buffer in each TU.
 * allocate takes a TU from the pool or makes one, and the handle's deleter names this bearer, so
 * that the TU comes back through releaseTu. The send and receive calls cast a TU straight to
 * NetTuBuffer, so it must come from allocate here. The stream has to outlive the TUs, since
 * deleting one gives its buffer back.
 */
#include "core/transport/network/BlockStreamPacketBearer.h"

#include "core/platform/net/StreamErrorCodes.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Socket.h"

#include <algorithm>

namespace vx::nazo::vx3::transport {
namespace {

// A TU inside one datagram buffer of the stream that made it.
class NetTuBuffer : public TuBuffer {
public:
    // The TU begins at the block's offset and covers what is left: a block of 1500 bytes with an
    // offset of 100 gives a TU of 1400.
    NetTuBuffer(sys::Block* block, sys::BlockStream& stream)
        : TuBuffer(block->bytes.data() + block->offset, block->bytes.size() - block->offset),
          block_(block), stream_(stream) {}
    ~NetTuBuffer() override { stream_.freeBlock(block_); }

    sys::Block& block() { return *block_; }

private:
    sys::Block* block_;
    sys::BlockStream& stream_;
};

} // namespace

BlockStreamPacketBearerBase::BlockStreamPacketBearerBase(std::unique_ptr<sys::BlockStream> stream)
    : stream_(std::move(stream)), bytesSent_(this, "Bytes sent", 0),
      bytesReceived_(this, "Bytes received", 0), tusInPool_(this, "TUs in Pool", 0),
      totalTus_(this, "Total TUs", 0) {
    // Takes one block just to measure the room after its offset; the result stands for every TU,
    // so the stream's blocks must agree in size and offset.
    sys::Block* probe = stream_->allocateBlock();
    tuSize_ = static_cast<std::int32_t>(probe->bytes.size() - probe->offset);
    stream_->freeBlock(probe);
}

BlockStreamPacketBearerBase::~BlockStreamPacketBearerBase() {
    // Runs while stream_ is still alive, as members go after this body, so the buffers can be
    // given back. A handle still held outside would be left with a dead bearer.
    for (TuBuffer* tu : pool_)
        delete tu;
}

TuHandle BlockStreamPacketBearerBase::allocate() {
    TuBuffer* tu = nullptr;
    if (pool_.empty()) {
        tu = new NetTuBuffer(stream_->allocateBlock(), *stream_);
        totalTus_ += 1;
    } else {
        tu = pool_.front();
        pool_.pop_front();
        tusInPool_.set(static_cast<std::uint32_t>(pool_.size()));
    }
    return TuHandle(tu, TuDeleter{this});
}

void BlockStreamPacketBearerBase::releaseTu(TuBuffer* tu) {
    // The test comes before the push, so a pool of 10000 still takes one more, and the next TU is
    // deleted instead.
    if (pool_.size() > PoolCeiling) {
        delete tu;
        totalTus_.set(totalTus_.get() - 1);
        return;
    }
    pool_.push_back(tu);
    tusInPool_.set(static_cast<std::uint32_t>(pool_.size()));
}

void BlockStreamPacketBearerBase::send(TuBuffer& tu, std::uint32_t length) {
    stream_->send(static_cast<NetTuBuffer&>(tu).block(), length);
    bytesSent_ += length;
}

void BlockStreamPacketBearerBase::sendMany(TuBuffer* const* tus, const std::uint32_t* lengths,
                                           std::size_t count) {
    constexpr std::size_t MaxPerCall = 64;
    sys::Block* blocks[MaxPerCall];
    // 150 TUs go out in calls of 64, 64 and 22, and a count of zero makes no call. Bytes are added
    // after the call, so a batch whose send throws is not counted.
    for (std::size_t first = 0; first < count; first += MaxPerCall) {
        const std::size_t batch = std::min(count - first, MaxPerCall);
        std::uint32_t bytes = 0;
        for (std::size_t i = 0; i < batch; ++i) {
            blocks[i] = &static_cast<NetTuBuffer*>(tus[first + i])->block();
            bytes += lengths[first + i];
        }
        stream_->sendMany(blocks, lengths + first, batch);
        bytesSent_ += bytes;
    }
}

std::int32_t BlockStreamPacketBearerBase::receive(TuBuffer& tu) {
    int length = 0;
    const int result = stream_->receive(static_cast<NetTuBuffer&>(tu).block(), length);
    // The far end's port refused a datagram: the adapter is gone. A receive that finds the
    // refusal first takes it from the socket, so it ends the link here as a send would have.
    if (length <= 0 && result == static_cast<int>(os::net::WsaEConnReset))
        throw sys::SystemError(sys::streamerrors::TransferFailed, os::net::WsaEConnReset);
    // Without bytes, any other result code reads as nothing received.
    if (length <= 0)
        return 0;
    bytesReceived_ += static_cast<std::uint32_t>(length);
    return length;
}

sys::IWaitable& BlockStreamPacketBearerBase::receiveWaitable() {
    return stream_->getWaitable();
}

BlockingBlockStreamPacketBearer::BlockingBlockStreamPacketBearer(
    const sys::Identity& owner, std::unique_ptr<sys::BlockStream> stream)
    : Identity("BlockingBlockStreamPacketBearer", &owner),
      BlockStreamPacketBearerBase(std::move(stream)) {
    // Reads never wait: the waitable says when a datagram is there, and one signalled for a
    // datagram the stream then drops (one from elsewhere) must not hold the transport thread.
    this->stream().setTimeout(0);
}

std::int32_t BlockingBlockStreamPacketBearer::receive(TuBuffer& tu) {
    if (!receiveWaitable().wait(0))
        return 0;
    return BlockStreamPacketBearerBase::receive(tu);
}

std::unique_ptr<PacketBearer>
makeBlockingBlockStreamPacketBearer(const sys::Identity& owner,
                                    std::unique_ptr<sys::BlockStream> stream) {
    return std::make_unique<BlockingBlockStreamPacketBearer>(owner, std::move(stream));
}

} // namespace vx::nazo::vx3::transport
