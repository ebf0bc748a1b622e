#pragma once
// The host's side of the link's reliability: numbers the blocks (0 to 1023, wrapping), keeps
// every sent block until the adapter acknowledges it, hands out new blocks before resends, asks
// for acknowledgement maps through the 3-bit request counter that every packet carries, applies
// the MAPs (acknowledging blocks, resending those reported missing), resends blocks whose
// acknowledgement is overdue, bounds what may be outstanding, and answers a MAP that does not
// fit what it holds with a MAPRESET. Runs inside the link's poll on the transport thread.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"
#include "core/transport/AverageStatistic.h"
#include "core/transport/network/LinkConfiguration.h"
#include "core/transport/network/PacketBlock.h"
#include "core/transport/network/Transaction.h"

#include <array>
#include <deque>
#include <memory>

namespace vx::nazo::vx3::transport {

class OutBlockTracker : public virtual sys::instrumentation::Instrumented,
                        public virtual sys::Logger::Logged {
public:
    static constexpr std::uint32_t BlockNumbers = 1024;
    static constexpr std::size_t MapBytes = 128;

    OutBlockTracker(const sys::Clock& clock, BufferAllocator& allocator,
                    const LinkConfiguration& configuration);
    // Cancels everything it still holds.
    ~OutBlockTracker() override;

    void queueBlock(std::unique_ptr<PacketBlock> block);
    // The packet to send next, or null; its map request bits are written by the sender.
    TuBuffer* nextPacket();
    // A MAP: the next block the adapter expects, and its 128-byte bitmap of missing blocks.
    void handleMap(std::uint32_t blockNumber, const std::uint8_t* bitmap);
    void checkTimeouts();
    std::int64_t timeUntilMapDue() const;
    // Forgets the blocks of one transaction, or every block for null; no blockDone for them.
    void cancel(const TransactionFacilitator* transaction);
    std::uint8_t mapRequest() const { return mapRequest_; }

    bool holds(std::uint32_t blockNumber) const { return entries_[blockNumber].block != nullptr; }

private:
    // The tests' view of its state.
    friend struct OutBlockTrackerTestAccess;

    struct Entry {
        std::unique_ptr<PacketBlock> block;
        std::int32_t naks = 0;
        bool resendQueued = false;
        // Sent more than once: a MAP made before the resend arrived may still miss it.
        bool resent = false;
        std::int64_t sentAt = 0;
    };

    static std::uint32_t next(std::uint32_t n) { return (n + 1) & (BlockNumbers - 1); }
    PacketBlock* currentBlock();
    PacketBlock* takeNew();
    PacketBlock* takeResend();
    void finishCurrentBlock();
    bool inWindow(std::uint32_t a);
    void ack(std::uint32_t b);
    void nak(std::uint32_t b);
    void queueResend(std::uint32_t b);
    void release(std::uint32_t b);
    bool belongs(const PacketBlock& block, const TransactionFacilitator* transaction) const;
    std::int32_t microseconds(std::int64_t ticks) const;

    const sys::Clock& clock_;
    const LinkConfiguration& config_;
    std::uint32_t windowEnd_ = 0;
    std::uint32_t windowStart_ = 0;
    std::uint32_t lastMapBlock_ = 0;
    std::uint8_t mapRequest_ = 0;
    bool mapDue_ = false;
    bool sendMapReset_ = false;
    std::uint32_t mapsReceived_ = 0;
    std::uint32_t packetsSent_ = 0;
    std::int64_t lastMapTime_;
    std::int64_t lastTimeoutResend_;
    TuHandle nopTu_;
    TuHandle mapResetTu_;
    std::array<Entry, BlockNumbers> entries_;
    std::deque<std::unique_ptr<PacketBlock>> sendQueue_;
    std::deque<PacketBlock*> resendQueue_;
    PacketBlock* current_ = nullptr;

    sys::instrumentation::Counter32 blockCount_;
    sys::instrumentation::Counter32 resendCount_;
    sys::instrumentation::Counter32 resendOnNack_;
    sys::instrumentation::Counter32 resendOnTimeout_;
    sys::instrumentation::Counter32 mapCount_;
    sys::instrumentation::Counter32 effectiveMapInterval_;
    AverageStatistic mapIntervalUs_;
    AverageStatistic dispatchMapIntervalUs_;
    AverageStatistic blocksAckedPerMap_;
    sys::instrumentation::Counter32 mapOnIdle_;
    sys::instrumentation::Counter32 mapOnInterval_;
    sys::instrumentation::Counter32 mapOnTimeout_;
    sys::instrumentation::Counter32 outstandingBlocks_;
    sys::instrumentation::Counter32 outstandingPackets_;
    sys::instrumentation::Counter32 windowSize_;
    sys::instrumentation::Counter32 reapedResends_;
};

} // namespace vx::nazo::vx3::transport
