/*
 * Moves borrowed transaction pointers between two queues: pending_ for those whose TRANS packet is
 * to be sent, inFlight_ for those awaiting an echo. takeTrans() moves one forward, checkTimeouts()
 * moves late ones back, and onTrans() or cancel() takes one out. The queues own nothing, so a
 * transaction must be cancelled before it is destroyed while queued.
 */
#include "core/transport/network/TransactionTracker.h"

#include <algorithm>

namespace vx::nazo::vx3::transport {

// The 10 ms guess counts as the first sample, since sampleCount_ starts at 1. The first deadline
// is thus 30 ms after sending, and an echo after 20 ms makes the average (10 + 20) / 2 = 15 ms.
TransactionTracker::TransactionTracker(const sys::Clock& clock, BufferAllocator& allocator,
                                       const TransactionIndex& index)
    : Identity("TransactionTracker", {}, nullptr), clock_(clock), index_(index),
      transTu_(allocator.allocate()), transactionCount_(this, "Transaction Count", 0),
      rttSum_(clock.millisecondsToTicks(10)), rttAverage_(rttSum_), rttUs_(this, "RTT us", 0) {}

void TransactionTracker::enqueue(TransactionFacilitator& transaction) {
    pending_.push_back(&transaction);
    transactionCount_ += 1;
}

bool TransactionTracker::removeFrom(std::deque<TransactionFacilitator*>& queue,
                                    TransactionFacilitator* transaction) {
    const auto found = std::find(queue.begin(), queue.end(), transaction);
    if (found == queue.end())
        return false;
    queue.erase(found);
    return true;
}

void TransactionTracker::cancel(TransactionFacilitator& transaction) {
    if (!removeFrom(inFlight_, &transaction))
        removeFrom(pending_, &transaction);
}

// The same transTu_ is refilled on each call, so the packet must be sent before the next one is
// taken.
TuBuffer* TransactionTracker::takeTrans() {
    if (pending_.empty())
        return nullptr;
    TransactionFacilitator* transaction = pending_.front();
    transaction->fillTransPacket(transTu_->data());
    transaction->setTimes(clock_.now(), clock_.now() + 3 * rttAverage_);
    pending_.pop_front();
    inFlight_.push_back(transaction);
    return transTu_.get();
}

void TransactionTracker::onTrans(const packet::View& packet) {
    // The low five bits and the bits above them are passed separately: 0x47 gives 7 and 2.
    TransactionFacilitator* transaction =
        index_.lookup(SessionSeq(packet.sessionSeq & 0x1F, packet.sessionSeq >> 5));
    if (transaction == nullptr)
        return;
    if ((packet.flags & packet::FlagRetransmission) == 0) {
        const auto sample = static_cast<std::uint32_t>(clock_.now() - transaction->sentAt());
        rttSum_ += sample;
        sampleCount_ += 1;
        rttAverage_ = rttSum_ / sampleCount_;
        // Halving both keeps the average but gives later samples more weight: 128 samples count as
        // 64 from here.
        if (sampleCount_ >= 128) {
            rttSum_ /= 2;
            sampleCount_ /= 2;
        }
        rttUs_.set(static_cast<std::uint32_t>(clock_.ticksToMicroseconds(rttAverage_)));
    }
    // Out of the queues first: the acknowledgement may complete and destroy the transaction, and
    // a new one may be queued at the same address.
    cancel(*transaction);
    transaction->acknowledge();
}

void TransactionTracker::checkTimeouts() {
    while (!inFlight_.empty() && inFlight_.front()->deadline() - clock_.now() <= 0) {
        pending_.push_back(inFlight_.front());
        inFlight_.pop_front();
    }
}

std::int64_t TransactionTracker::timeUntilDeadline() const {
    if (inFlight_.empty())
        return clock_.secondsToTicks(100.0);
    return std::max<std::int64_t>(1, inFlight_.front()->deadline() - clock_.now());
}

} // namespace vx::nazo::vx3::transport
