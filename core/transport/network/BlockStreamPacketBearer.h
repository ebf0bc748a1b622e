#pragma once
// The packet bearer over a datagram stream: every TU lies in one datagram buffer of the stream,
// and released TUs wait in a pool, oldest reused first, so that the steady state allocates
// nothing.
#include "core/platform/net/Stream.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/transport/network/TuBuffer.h"

#include <deque>
#include <memory>

namespace vx::nazo::vx3::transport {

class BlockStreamPacketBearerBase : public PacketBearer,
                                    protected TuRecycler,
                                    public virtual sys::instrumentation::Instrumented {
public:
    // A pool longer than this frees the TUs given back.
    static constexpr std::size_t PoolCeiling = 10000;

    explicit BlockStreamPacketBearerBase(std::unique_ptr<sys::BlockStream> stream);
    ~BlockStreamPacketBearerBase() override;

    TuHandle allocate() override;
    std::int32_t tuSize() const override { return tuSize_; }
    void send(TuBuffer& tu, std::uint32_t length) override;
    // In one call of the stream, which hands the system the whole batch at once where it can.
    void sendMany(TuBuffer* const* tus, const std::uint32_t* lengths, std::size_t count) override;
    std::int32_t receive(TuBuffer& tu) override;
    sys::IWaitable& receiveWaitable() override;

protected:
    sys::BlockStream& stream() { return *stream_; }

private:
    // The tests' view of its state.
    friend struct BlockStreamPacketBearerBaseTestAccess;

    void releaseTu(TuBuffer* tu) override;

    std::unique_ptr<sys::BlockStream> stream_;
    std::deque<TuBuffer*> pool_;
    std::int32_t tuSize_ = 0;
    sys::instrumentation::Counter32 bytesSent_;
    sys::instrumentation::Counter32 bytesReceived_;
    sys::instrumentation::Counter32 tusInPool_;
    sys::instrumentation::Counter32 totalTus_;
};

// Reads only when the stream's waitable is signalled, so that a poll never blocks.
class BlockingBlockStreamPacketBearer : public BlockStreamPacketBearerBase {
public:
    BlockingBlockStreamPacketBearer(const sys::Identity& owner,
                                    std::unique_ptr<sys::BlockStream> stream);
    std::int32_t receive(TuBuffer& tu) override;
};

std::unique_ptr<PacketBearer>
makeBlockingBlockStreamPacketBearer(const sys::Identity& owner,
                                    std::unique_ptr<sys::BlockStream> stream);

} // namespace vx::nazo::vx3::transport
