#pragma once
// Sends the TRANS packet of every transaction, one per send step, keeps the sent ones until the
// adapter echoes them, resends those whose echo is late, and follows the link's round-trip time:
// an echo is late after three average round trips. Runs inside the link's poll on the
// transport thread.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/time/Clock.h"
#include "core/transport/network/Dispatcher.h"

#include <deque>

namespace vx::nazo::vx3::transport {

class TransactionTracker : public virtual sys::instrumentation::Instrumented {
public:
    TransactionTracker(const sys::Clock& clock, BufferAllocator& allocator,
                       const TransactionIndex& index);

    void enqueue(TransactionFacilitator& transaction);
    void cancel(TransactionFacilitator& transaction);
    // The TRANS packet to send, or null.
    TuBuffer* takeTrans();
    void onTrans(const packet::View& packet);
    void checkTimeouts();
    std::int64_t timeUntilDeadline() const;

    std::int64_t rttAverage() const { return rttAverage_; }

private:
    // The tests' view of its state.
    friend struct TransactionTrackerTestAccess;

    static bool removeFrom(std::deque<TransactionFacilitator*>& queue,
                           TransactionFacilitator* transaction);

    const sys::Clock& clock_;
    const TransactionIndex& index_;
    std::deque<TransactionFacilitator*> pending_;
    std::deque<TransactionFacilitator*> inFlight_;
    TuHandle transTu_;
    sys::instrumentation::Counter32 transactionCount_;
    std::int32_t sampleCount_ = 1;
    std::int64_t rttSum_;
    std::int64_t rttAverage_;
    sys::instrumentation::Counter32 rttUs_;
};

} // namespace vx::nazo::vx3::transport
