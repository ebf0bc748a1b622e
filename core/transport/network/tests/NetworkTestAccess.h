/*
 * Lets tests look at private state through static functions that take a const object and return
 * one of its members, so that reading changes nothing. The functions can be chained: a test takes
 * a tracker out of the transport by reference and passes it to that tracker's own access struct.
 */
#pragma once
// What the link's tests read of its parts' state, which the product does not offer.

#include "core/transport/network/AsyncTransportThread.h"
#include "core/transport/network/BlockStreamPacketBearer.h"
#include "core/transport/network/InBlockTracker.h"
#include "core/transport/network/OutBlockTracker.h"
#include "core/transport/network/ShortPacketiser.h"
#include "core/transport/network/StreamImpl.h"
#include "core/transport/network/TransactionTracker.h"
#include "core/transport/network/UnreliableTransport.h"

namespace vx::nazo::vx3::transport {

struct OutBlockTrackerTestAccess {
    // The start is the oldest block not yet acknowledged and the end the number after the last one
    // sent. Both wrap at 1024, so the end can be the smaller: a window from 1020 with seven blocks
    // ends at 3.
    static std::uint32_t windowStart(const OutBlockTracker& object) { return object.windowStart_; }
    static std::uint32_t windowEnd(const OutBlockTracker& object) { return object.windowEnd_; }
    static std::uint32_t outstandingBlocks(const OutBlockTracker& object) {
        return object.outstandingBlocks_.get();
    }
    static std::uint32_t resendCount(const OutBlockTracker& object) {
        return object.resendCount_.get();
    }
};

struct InBlockTrackerTestAccess {
    // The number of the next block the receiver will take in order. It does not move for a dropped
    // or refused packet, which is how tests prove a refusal.
    static std::int32_t expectedBlock(const InBlockTracker& object) {
        return object.expectedBlock_;
    }
};

struct ShortPacketiserTestAccess {
    static std::int32_t packetCapacity(const ShortPacketiser& object) {
        return object.packetCapacity_;
    }
    static std::int32_t averageWastage(const ShortPacketiser& object) {
        return object.wastage_.average();
    }
};

struct StreamImplTestAccess {
    // A borrowed pointer, null when no transaction is held there; the stream keeps the ownership.
    static const Transaction* draining(const StreamImpl& object) { return object.draining_.get(); }
};

struct TransactionTrackerTestAccess {
    static std::int32_t sampleCount(const TransactionTracker& object) {
        return object.sampleCount_;
    }
    static std::int64_t rttSum(const TransactionTracker& object) { return object.rttSum_; }
    static std::uint32_t rttMicroseconds(const TransactionTracker& object) {
        return object.rttUs_.get();
    }
};

struct UnreliableTransportTestAccess {
    // The reference points into the transport and is good only while that lives.
    static const OutBlockTracker& outTracker(const UnreliableTransport& object) {
        return object.outTracker_;
    }
    static const InBlockTracker& inTracker(const UnreliableTransport& object) {
        return object.inTracker_;
    }
    static std::uint32_t malformedDatagrams(const UnreliableTransport& object) {
        return object.malformed_.get();
    }
};

struct BlockStreamPacketBearerBaseTestAccess {
    static std::uint32_t totalTus(const BlockStreamPacketBearerBase& object) {
        return object.totalTus_.get();
    }
    static std::uint32_t tusInPool(const BlockStreamPacketBearerBase& object) {
        return object.tusInPool_.get();
    }
    static std::uint32_t bytesReceived(const BlockStreamPacketBearerBase& object) {
        return object.bytesReceived_.get();
    }
};

struct AsyncTransportThreadTestAccess {
    // Both values are snapshots and may be out of date as soon as they are returned if the thread
    // is running.
    static bool linkFailed(const AsyncTransportThread& object) { return object.linkFailed_.load(); }
    static std::uint32_t sleeps(const AsyncTransportThread& object) { return object.sleeps_.get(); }
};

} // namespace vx::nazo::vx3::transport
