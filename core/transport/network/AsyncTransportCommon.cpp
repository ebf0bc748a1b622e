/*
 * Hands out session slots to transactions and finds the transaction a received id belongs to. A
 * slot is free when its handler is null; when none is free, requests queue in waiting_ and are
 * granted in order as sessions are released.
 */
#include "core/transport/network/AsyncTransportCommon.h"

#include "core/sys/assert/Assert.h"
#include "core/transport/network/StreamImpl.h"

#include <algorithm>

namespace vx::nazo::vx3::transport {

SessionSeq AsyncTransportCommon::allocateSession(TransactionFacilitator& handler) {
    for (std::uint8_t i = 0; i < Sessions; ++i) {
        if (handlers_[i] != nullptr)
            continue;
        // The sequence runs from 0 to 7 and wraps, and the first use of a slot gets 1. It tells
        // successive holders of one slot apart, so that lookup refuses an id with sequence 3 once
        // the slot has moved on to 4.
        generations_[i] = (generations_[i] + 1) & 7;
        handlers_[i] = &handler;
        return SessionSeq(i, static_cast<std::uint8_t>(generations_[i]));
    }
    VX_ASSERT_FAILED("a free session for the transaction");
    return SessionSeq();
}

SessionSeq AsyncTransportCommon::requestSession(TransactionFacilitator& handler) {
    // A newcomer gets a session directly only when nobody is waiting, so it cannot overtake the
    // queue.
    if (waiting_.empty() &&
        std::find(handlers_.begin(), handlers_.end(), nullptr) != handlers_.end())
        return allocateSession(handler);
    waiting_.push_back(&handler);
    return SessionSeq();
}

void AsyncTransportCommon::withdrawSessionRequest(TransactionFacilitator& handler) {
    std::erase(waiting_, &handler);
}

void AsyncTransportCommon::releaseSession(SessionSeq id) {
    if (id.session() >= Sessions || handlers_[id.session()] == nullptr) {
        VX_ASSERT_FAILED("a released session is taken");
        return;
    }
    // The slot is cleared first so that allocateSession below can find it for the first one
    // waiting.
    handlers_[id.session()] = nullptr;
    if (waiting_.empty())
        return;
    TransactionFacilitator* next = waiting_.front();
    waiting_.pop_front();
    next->sessionGranted(allocateSession(*next));
}

TransactionFacilitator* AsyncTransportCommon::lookup(SessionSeq id) const {
    if (!id.isValid() || id.session() >= Sessions || generations_[id.session()] != id.sequence())
        return nullptr;
    return handlers_[id.session()];
}

std::unique_ptr<Stream> AsyncTransportCommon::createStream(std::uint32_t streamId,
                                                           PacketiserFactory& factory) {
    return std::make_unique<StreamImpl>(*this, static_cast<std::int32_t>(streamId), factory,
                                        extraHeaderLength_);
}

} // namespace vx::nazo::vx3::transport
