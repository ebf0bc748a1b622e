#pragma once
// The packets (fragments) of one numbered block: sent, acknowledged, resent and released
// together. Used on the transport thread only.
#include "core/transport/Packet.h"
#include "core/transport/network/TuBuffer.h"

#include <array>
#include <cstdint>

namespace vx::nazo::vx3::transport {

class Transaction;

struct PacketBlock {
    static constexpr std::uint64_t MaxFragments = 3;

    // A fourth fragment is an assertion failure and is refused (released at once).
    void addFragment(TuHandle fragment);
    void setOwner(Transaction* transaction, std::int32_t index);
    Transaction* owner() const { return owner_; }
    std::int32_t blockNumber() const { return blockNumber_; }
    // Stamps every fragment's header with the session, index, flags, block number and fragment
    // index, and marks the last fragment; the last fragment's block field, 0 without fragments.
    // Throws std::runtime_error "SessionSeq value is invalid" without a valid session.
    std::uint16_t seal(std::int32_t blockNumber, std::uint8_t flags);
    // Marks every fragment as retransmitted and starts the hand-out again; false when no
    // fragment had been handed out.
    bool rewind();
    bool hasFragmentToSend() const { return nextToSend < count; }
    // The next fragment to hand out; the cursor moves on.
    TuBuffer& takeNextFragment();

    std::array<TuHandle, MaxFragments> fragments;
    std::uint64_t count = 0;
    std::uint64_t nextToSend = 0;
    SessionSeq sessionSeq;

private:
    Transaction* owner_ = nullptr;
    std::int32_t indexInTransaction_ = 0;
    std::int32_t blockNumber_ = -1;
};

} // namespace vx::nazo::vx3::transport
