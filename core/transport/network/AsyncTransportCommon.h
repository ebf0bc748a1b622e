#pragma once
// What every implementation of the network link shares: the registry of the eight sessions
// under which active transactions receive their packets, and the making of streams. Used on the
// transport thread only.
#include "core/transport/network/Dispatcher.h"

#include <array>
#include <deque>

namespace vx::nazo::vx3::transport {

class AsyncTransportCommon : public AsyncTransportImpl, public TransactionIndex {
public:
    static constexpr std::uint8_t Sessions = 8;

    // The lowest free session with its sequence advanced; the invalid value (and an assertion
    // failure) when all eight are taken.
    SessionSeq allocateSession(TransactionFacilitator& handler) override;
    SessionSeq requestSession(TransactionFacilitator& handler) override;
    void withdrawSessionRequest(TransactionFacilitator& handler) override;
    // Only ids from allocateSession; a free or out-of-range session is an assertion failure.
    void releaseSession(SessionSeq id) override;
    TransactionFacilitator* lookup(SessionSeq id) const override;
    std::unique_ptr<Stream> createStream(std::uint32_t streamId,
                                         PacketiserFactory& factory) override;

    std::uint8_t extraHeaderLength() const { return extraHeaderLength_; }

protected:
    void setExtraHeaderLength(std::uint8_t length) { extraHeaderLength_ = length; }

private:
    std::array<TransactionFacilitator*, Sessions> handlers_{};
    std::array<std::int32_t, Sessions> generations_{};
    std::deque<TransactionFacilitator*> waiting_;
    std::uint8_t extraHeaderLength_ = 0;
};

} // namespace vx::nazo::vx3::transport
