/*
 * Numbers outgoing blocks, holds them until the far end acknowledges them, and picks the next
 * packet to send. queueBlock feeds sendQueue_; nextPacket moves a block from there into entries_
 * under its number and hands out its fragments one by one through current_. A MAP then makes
 * handleMap free the blocks received and queue missing ones again, while checkTimeouts covers
 * blocks that no MAP has answered for. entries_ owns the numbered blocks; current_ and
 * resendQueue_ hold plain pointers to them, so both must let go of a block before it is released.
 */
#include "core/transport/network/OutBlockTracker.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

// The last time-out resend is put one time-out in the past, so that the first overdue block is not
// held back by that limit.
OutBlockTracker::OutBlockTracker(const sys::Clock& clock, BufferAllocator& allocator,
                                 const LinkConfiguration& configuration)
    : Identity("OutBlockTracker", {}, nullptr), Logged("OutBlockTracker"), clock_(clock),
      config_(configuration), lastMapTime_(clock.now()),
      lastTimeoutResend_(clock.now() - configuration.resendTimeout), nopTu_(allocator.allocate()),
      mapResetTu_(allocator.allocate()), blockCount_(this, "Block Count", 0),
      resendCount_(this, "Resend Count", 0), resendOnNack_(this, "Resend On Nack", 0),
      resendOnTimeout_(this, "Resend On Timeout", 0), mapCount_(this, "Map Count", 0),
      effectiveMapInterval_(this, "Effective Map Interval", 0),
      mapIntervalUs_(this, "Map Interval US"),
      dispatchMapIntervalUs_(this, "Dispatch-Map Interval US"),
      blocksAckedPerMap_(this, "Blocks Acked Per Map"), mapOnIdle_(this, "Map On Idle", 0),
      mapOnInterval_(this, "Map On Interval", 0), mapOnTimeout_(this, "Map On Timeout", 0),
      outstandingBlocks_(this, "Outstanding Blocks", 0),
      outstandingPackets_(this, "Outstanding Packets", 0), windowSize_(this, "Window Size", 0),
      reapedResends_(this, "Reaped Resends", 0) {
    packet::writeHeader(nopTu_->data(), packet::Nop, 0, 0, 0);
    packet::writeHeader(mapResetTu_->data(), packet::MapReset, 0, 0, MapBytes);
    std::memset(mapResetTu_->data() + packet::HeaderSize, 0, MapBytes);
}

OutBlockTracker::~OutBlockTracker() {
    cancel(nullptr);
    if (outstandingBlocks_.get() != 0 || !sendQueue_.empty() || !resendQueue_.empty() ||
        current_ != nullptr)
        VX_ASSERT_FAILED("the block tracker holds nothing after cancelling everything");
}

void OutBlockTracker::queueBlock(std::unique_ptr<PacketBlock> block) {
    if (!block)
        return;
    if (!block->hasFragmentToSend())
        VX_ASSERT_FAILED("a queued block has a fragment to send");
    sendQueue_.push_back(std::move(block));
}

// A block stays current until its last fragment is taken, or it is acknowledged or cancelled.
// Resends get their turn when no new block is queued or a limit holds new ones back.
PacketBlock* OutBlockTracker::currentBlock() {
    if (current_ == nullptr)
        current_ = takeNew();
    if (current_ == nullptr)
        current_ = takeResend();
    return current_;
}

PacketBlock* OutBlockTracker::takeNew() {
    // The limits are tested before the block is counted, so packets can pass theirs: with 1535
    // outstanding and a limit of 1536, a block of 8 still goes out and makes 1543.
    if (sendQueue_.empty() || outstandingPackets_.get() >= config_.maxOutstandingPackets ||
        windowSize_.get() >= config_.maxWindowBlocks)
        return nullptr;
    std::unique_ptr<PacketBlock> block = std::move(sendQueue_.front());
    sendQueue_.pop_front();
    const std::uint32_t b = windowEnd_;
    windowEnd_ = next(b);
    Entry& entry = entries_[b];
    entry.naks = 0;
    entry.resendQueued = false;
    entry.resent = false;
    entry.block = std::move(block);
    windowSize_ += 1;
    outstandingBlocks_ += 1;
    outstandingPackets_ += static_cast<std::uint32_t>(entry.block->count);
    entry.block->seal(static_cast<std::int32_t>(b), packet::FlagBlockValid);
    return entry.block.get();
}

PacketBlock* OutBlockTracker::takeResend() {
    if (resendQueue_.empty())
        return nullptr;
    PacketBlock* block = resendQueue_.front();
    resendQueue_.pop_front();
    // The count starts afresh for the new copy, dropping the MAPs that came while it was waiting.
    entries_[static_cast<std::uint32_t>(block->blockNumber())].naks = 0;
    if (!block->hasFragmentToSend())
        VX_ASSERT_FAILED("a resent block has a fragment to send");
    return block;
}

void OutBlockTracker::finishCurrentBlock() {
    Entry& entry = entries_[static_cast<std::uint32_t>(current_->blockNumber())];
    blockCount_ += 1;
    // Still set for a block that came from the resend queue, which tells a resend from a first
    // sending. The resend time-out then runs from this moment, the last fragment.
    if (entry.resendQueued)
        resendCount_ += 1;
    entry.sentAt = clock_.now();
    entry.resendQueued = false;
    current_ = nullptr;
}

TuBuffer* OutBlockTracker::nextPacket() {
    bool request = mapDue_;
    // Called before the reset is built, so a block numbered in this very call is in the bitmap
    // too; its fragments wait for the next call.
    PacketBlock* block = currentBlock();
    TuBuffer* result = nullptr;
    if (sendMapReset_) {
        std::uint8_t* bitmap = mapResetTu_->data() + packet::HeaderSize;
        std::memset(bitmap, 0, MapBytes);
        for (std::uint32_t b = windowStart_; b != windowEnd_; b = next(b)) {
            // Marks the numbers still held here; number 10 is bit 2 of byte 1.
            if (entries_[b].block)
                bitmap[b >> 3] = static_cast<std::uint8_t>(bitmap[b >> 3] | (1u << (b & 7)));
        }
        result = mapResetTu_.get();
        sendMapReset_ = false;
    } else if (block != nullptr) {
        result = &block->takeNextFragment();
        packetsSent_ += 1;
        const bool lastFragment = !block->hasFragmentToSend();
        if (lastFragment)
            finishCurrentBlock();
        // With 64 packets per MAP, packets 64, 128 and so on ask for one. Otherwise the last
        // fragment asks when no new block is waiting, since there may be no later packet to carry
        // the request.
        if (packetsSent_ % static_cast<std::uint32_t>(config_.packetsPerMap) == 0) {
            mapOnInterval_ += 1;
            request = true;
        } else if (lastFragment && sendQueue_.empty()) {
            mapOnIdle_ += 1;
            request = true;
        }
    } else if (request) {
        result = nopTu_.get();
    }
    // Whichever packet was chosen, the request counter steps on, from 7 back to 0, and the timer
    // restarts, so that one time-out asks once.
    if (request) {
        mapRequest_ = (mapRequest_ + 1) & 7;
        lastMapTime_ = clock_.now();
        mapDue_ = false;
        mapCount_ += 1;
    }
    return result;
}

bool OutBlockTracker::inWindow(std::uint32_t a) {
    if (a >= BlockNumbers) {
        VX_LOG(sys::Logger::Error) << "MAP block number " << a << " out of range";
        return false;
    }
    // The distance is taken modulo BlockNumbers, which the mask needs to be a power of two: one
    // behind the last MAP gives BlockNumbers - 1, not a negative number.
    if (((a - lastMapBlock_) & (BlockNumbers - 1)) > 512) {
        VX_LOG(sys::Logger::Error)
            << "MAP block number " << a << " too far from the last MAP's " << lastMapBlock_;
        return false;
    }
    // The end itself is allowed and means that the MAP covers the whole window: with start 5 and
    // end 9, the numbers 5 to 9 pass.
    if (windowStart_ < windowEnd_)
        return windowStart_ <= a && a <= windowEnd_;
    // The window has wrapped: start 900 and end 3 refuse 4 to 899.
    if (windowEnd_ < windowStart_)
        return !(windowEnd_ < a && a < windowStart_);
    return a == windowEnd_;
}

void OutBlockTracker::handleMap(std::uint32_t a, const std::uint8_t* bitmap) {
    const auto missing = [bitmap](std::uint32_t b) { return (bitmap[b >> 3] >> (b & 7)) & 1; };
    if (!inWindow(a)) {
        VX_LOG(sys::Logger::Warn) << "MAP outside the window: start " << windowStart_ << ", MAP "
                                  << a << ", end " << windowEnd_;
        sendMapReset_ = true;
        return;
    }
    // The MAP's number is taken as the one after the last block received, so a set bit just before
    // it contradicts the MAP. For number 0 the mask makes that the highest number.
    if (missing((a - 1) & (BlockNumbers - 1))) {
        VX_LOG(sys::Logger::Warn) << "MAP reports the block before its own missing: start "
                                  << windowStart_ << ", MAP " << a << ", end " << windowEnd_;
        sendMapReset_ = true;
        return;
    }
    std::int32_t acked = 0;
    for (std::uint32_t b = windowStart_; b != a; b = next(b)) {
        if (missing(b)) {
            nak(b);
        } else {
            ack(b);
            acked += 1;
        }
    }
    mapDue_ = false;
    lastMapBlock_ = a;
    mapsReceived_ += 1;
    effectiveMapInterval_.set(packetsSent_ / mapsReceived_);
    // Sampled before lastMapTime_ is overwritten, which still holds the time of the last request,
    // MAP or idle check.
    mapIntervalUs_.addSample(microseconds(clock_.now() - lastMapTime_));
    blocksAckedPerMap_.addSample(acked);
    lastMapTime_ = clock_.now();
}

void OutBlockTracker::ack(std::uint32_t b) {
    Entry& entry = entries_[b];
    if (!entry.block)
        return;
    PacketBlock* block = entry.block.get();
    // Set while the block waits in resendQueue_ or is being sent again as current_. The queue's
    // pointer must go before release frees the block.
    if (entry.resendQueued) {
        if (block != current_) {
            const auto found = std::find(resendQueue_.begin(), resendQueue_.end(), block);
            if (found != resendQueue_.end())
                resendQueue_.erase(found);
        }
        reapedResends_ += 1;
    }
    // A block acknowledged while it is being handed out is done with: it is never touched again.
    if (block == current_)
        current_ = nullptr;
    dispatchMapIntervalUs_.addSample(microseconds(clock_.now() - entry.sentAt));
    entry.resendQueued = false;
    if (Transaction* owner = block->owner())
        owner->facilitator().blockDone();
    release(b);
}

void OutBlockTracker::nak(std::uint32_t b) {
    Entry& entry = entries_[b];
    // The block being handed out is sent whole before it can be resent.
    if (!entry.block || entry.block.get() == current_)
        return;
    // A resent block needs more proof: the first MAP makes the count 1 and resends only once the
    // time-out has passed, the second makes it 2 and queues the block at once.
    entry.naks += 1;
    if (entry.resendQueued)
        return;
    // A block sent once that a MAP reports missing was overtaken by the later blocks the MAP
    // counts as received, since new blocks go out in order: it was lost, and waiting out the
    // time-out for it stalled the window behind every drop.
    if (entry.naks >= 2 || !entry.resent) {
        resendOnNack_ += 1;
        queueResend(b);
    } else if (clock_.now() - entry.sentAt >= config_.resendTimeout) {
        resendOnTimeout_ += 1;
        queueResend(b);
    }
}

void OutBlockTracker::queueResend(std::uint32_t b) {
    Entry& entry = entries_[b];
    entry.resendQueued = true;
    entry.resent = true;
    entry.block->rewind();
    resendQueue_.push_back(entry.block.get());
}

void OutBlockTracker::release(std::uint32_t b) {
    Entry& entry = entries_[b];
    if (entry.block) {
        outstandingBlocks_.set(outstandingBlocks_.get() - 1);
        outstandingPackets_.set(outstandingPackets_.get() -
                                static_cast<std::uint32_t>(entry.block->count));
        entry.block.reset();
    }
    // The window closes over freed numbers at its front alone: with 5, 6 and 7 sent, freeing 6
    // leaves a window of 3 with 2 blocks outstanding, and freeing 5 then moves the start to 7.
    while (windowStart_ != windowEnd_ && !entries_[windowStart_].block) {
        windowStart_ = next(windowStart_);
        windowSize_.set(windowSize_.get() - 1);
    }
}

void OutBlockTracker::checkTimeouts() {
    // Blocks before the last MAP's number are left to nak; those from it on have had no answer
    // yet.
    for (std::uint32_t b = lastMapBlock_; b != windowEnd_; b = next(b)) {
        Entry& entry = entries_[b];
        if (!entry.block || entry.block.get() == current_ || entry.resendQueued)
            continue;
        if (clock_.now() - entry.sentAt < config_.resendTimeout)
            break;
        // The oldest overdue block alone, with a MAP asked for: its answer names the blocks that
        // were lost, which are resent on it, while a far end that was only slow to answer (one
        // not scheduled for a while, or holding blocks until it has room) is not sent the whole
        // window again every time-out.
        if (clock_.now() - lastTimeoutResend_ >= config_.resendTimeout) {
            queueResend(b);
            resendOnTimeout_ += 1;
            lastTimeoutResend_ = clock_.now();
            mapDue_ = true;
        }
        break;
    }
    if (mapDue_)
        return;
    if (outstandingBlocks_.get() != 0) {
        if (clock_.now() - lastMapTime_ >= config_.mapTimeout) {
            mapOnTimeout_ += 1;
            mapDue_ = true;
        }
    } else {
        // With nothing outstanding the timer keeps restarting, so the first block after a pause
        // gets the full map time-out.
        lastMapTime_ = clock_.now();
    }
}

std::int64_t OutBlockTracker::timeUntilMapDue() const {
    // A far-off time when no block waits for a MAP; the result below is zero or less once the MAP
    // is overdue.
    if (outstandingBlocks_.get() == 0)
        return clock_.secondsToTicks(100.0);
    return lastMapTime_ + config_.mapTimeout - clock_.now();
}

bool OutBlockTracker::belongs(const PacketBlock& block,
                              const TransactionFacilitator* transaction) const {
    // Null matches blocks without an owner as well; a given transaction does not.
    if (transaction == nullptr)
        return true;
    return block.owner() != nullptr && &block.owner()->facilitator() == transaction;
}

void OutBlockTracker::cancel(const TransactionFacilitator* transaction) {
    if (current_ != nullptr && belongs(*current_, transaction))
        finishCurrentBlock();
    std::erase_if(sendQueue_, [&](const std::unique_ptr<PacketBlock>& block) {
        return belongs(*block, transaction);
    });
    // Cleaned before the entries, as the predicate reads blocks that release frees below.
    std::erase_if(resendQueue_,
                  [&](const PacketBlock* block) { return belongs(*block, transaction); });
    for (std::uint32_t b = windowStart_; b != windowEnd_; b = next(b)) {
        if (entries_[b].block && belongs(*entries_[b].block, transaction)) {
            entries_[b].resendQueued = false;
            release(b);
        }
    }
}

std::int32_t OutBlockTracker::microseconds(std::int64_t ticks) const {
    return static_cast<std::int32_t>(clock_.ticksToMicroseconds(ticks));
}

} // namespace vx::nazo::vx3::transport
