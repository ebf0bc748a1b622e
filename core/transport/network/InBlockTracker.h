#pragma once
// The receiving side of block numbering: accepts the adapter's DATA packets strictly in block
// order, hands each to the transaction of its session, and answers with MAPs naming the next
// block it expects. Runs inside the link's poll on the transport thread.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/time/Clock.h"
#include "core/transport/network/Dispatcher.h"

namespace vx::nazo::vx3::transport {

class InBlockTracker : public virtual sys::instrumentation::Instrumented {
public:
    InBlockTracker(const sys::Clock& clock, BufferAllocator& allocator,
                   const TransactionIndex& index);

    // Every received NOP, and every DATA after onData.
    void onRequestBits(const packet::View& packet);
    void onData(const packet::View& packet);
    void checkMapTimer();
    // The MAP packet to send, or null.
    TuBuffer* takeMap();
    std::int64_t mapInterval() const;

private:
    // The tests' view of its state.
    friend struct InBlockTrackerTestAccess;

    const sys::Clock& clock_;
    const TransactionIndex& index_;
    std::int32_t expectedBlock_ = 0;
    std::uint8_t lastRequest_ = 0;
    bool mapDue_ = false;
    TuHandle mapTu_;
    std::int64_t lastMapTime_ = 0;
};

} // namespace vx::nazo::vx3::transport
