/*
 * Simulates the receiving end of a sequenced UDP stream. The peer's thread passes each datagram to
 * take, which updates the sequence state and payload, has answer build a status packet, and sends
 * it unless it is to be lost. Test threads read copies and feed the back channel, so the shared
 * buffers and counters are guarded by one mutex or are atomic.
 */
#include "core/legacy/tests/network/NtpTestPeer.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::test {

NtpTestPeer::NtpTestPeer(const Options& options)
    : options_(options), ring_(options.ringSize, 0), random_(options.seed),
      peer_(21000, 7919, "the test peer",
            [this](sys::UDPBlockStream& stream, const sys::Block& in, int length,
                   const sys::NetAddress& from,
                   sys::Block& out) { take(stream, in, length, from, out); }) {}

NtpTestPeer::~NtpTestPeer() = default;

std::vector<std::uint8_t> NtpTestPeer::received() const {
    std::lock_guard<std::mutex> lock(lock_);
    return received_;
}

std::vector<std::vector<std::uint8_t>> NtpTestPeer::packets() const {
    std::lock_guard<std::mutex> lock(lock_);
    return packets_;
}

void NtpTestPeer::sendBack(const std::vector<std::uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(lock_);
    for (std::uint8_t byte : bytes) {
        // An empty ring stores nothing but still counts; the check also avoids a remainder by
        // zero. Bytes beyond the ring size overwrite the oldest.
        if (!ring_.empty())
            ring_[backCount_ % ring_.size()] = byte;
        ++backCount_;
    }
}

// Called with the lock held. Bytes 3 and 4 give the ring's completed laps and next write position:
// 35 bytes through a ring of 16 give 2 and 3.
void NtpTestPeer::answer(std::uint8_t* status) {
    status[0] = inOrder_;
    status[1] = latest_;
    const auto r = static_cast<std::uint32_t>(ring_.size());
    status[2] = static_cast<std::uint8_t>(r);
    status[3] = r == 0 ? 0 : static_cast<std::uint8_t>(backCount_ / r);
    status[4] = r == 0 ? 0 : static_cast<std::uint8_t>(backCount_ % r);
    if (r > 0)
        std::memcpy(status + 5, ring_.data(), r);
}

void NtpTestPeer::take(sys::UDPBlockStream& stream, const sys::Block& in, int length,
                       const sys::NetAddress& from, sys::Block& out) {
    if (length == 0)
        return;
    if (options_.silent) {
        connectRequests_ += length == 1 ? 1 : 0;
        return;
    }
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const std::uint8_t* bytes = in.bytes.data();
    std::uint32_t statusLength = 0;
    bool drop = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (length == 1) {
            ++connectRequests_;
        } else {
            // A lost data packet leaves no trace in packets_ and gets no status.
            if (options_.dropAllData || chance(random_) < options_.loss)
                return;
            packets_.emplace_back(bytes, bytes + length);
            const std::uint8_t sequence = bytes[0];
            bool fresh = false;
            // The cast makes 0xFF + 1 wrap to 0, so the first packet expected has sequence 0.
            if (sequence == static_cast<std::uint8_t>(inOrder_ + 1)) {
                received_.insert(received_.end(), bytes + 1, bytes + length);
                inOrder_ = sequence;
                fresh = true;
                mostBetweenAcks_ = std::max(mostBetweenAcks_.load(), ++freshSinceAck_);
            }
            // Ahead of what came in order: remember it as the latest seen.
            if (static_cast<std::int8_t>(sequence - latest_) > 0)
                latest_ = sequence;
            // Signed byte differences order sequences across the wrap: 2 against 254 counts as 4
            // ahead.
            if (static_cast<std::int8_t>(latest_ - inOrder_) < 0)
                latest_ = inOrder_;
            drop = chance(random_) < options_.loss;
            if (options_.ackEvery > 0) {
                // A positive ackEvery replaces the random choice for acknowledgements. With 3, two
                // new packets go unanswered and the third is acknowledged; a repeated or
                // out-of-order packet is acknowledged at once.
                drop = fresh && freshSinceAck_ < options_.ackEvery;
                if (!drop)
                    freshSinceAck_ = 0;
            }
        }
        answer(out.bytes.data());
        statusLength = 5 + static_cast<std::uint32_t>(ring_.size());
    }
    if (!drop)
        stream.sendTo(out, statusLength, from);
}

} // namespace vx::nazo::test
