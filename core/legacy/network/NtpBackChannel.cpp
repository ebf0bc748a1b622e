/*
 * Recovers a byte stream from repeated snapshots of a device's ring: reset fixes the starting
 * position, take appends what is new, read drains it in order.
 */
#include "core/legacy/network/NtpBackChannel.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo {

void NtpBackChannel::reset(const std::uint8_t* packet, std::size_t length) {
    readPosition_ = length >= HeaderSize ? packet[3] * packet[2] + packet[4] : 0;
    fill_ = 0;
}

NtpBackChannel::Outcome NtpBackChannel::take(const std::uint8_t* packet, std::size_t length) {
    Outcome outcome;
    if (!wellFormed(packet, length))
        return outcome;
    outcome.taken = true;
    const std::int32_t r = packet[2];
    const std::int32_t base = packet[3] * r;
    const std::int32_t top = base + packet[4];
    // Far above the ring's base: the device's wrap count has passed 255 and started again.
    if (readPosition_ > base + 1000)
        readPosition_ -= r * 256;
    std::int32_t count = top - readPosition_;
    if (count <= 0 || r == 0)
        return outcome;
    if (count > r) {
        outcome.lost = count - r;
        readPosition_ = top - r;
        count = r;
    }
    // All stored bytes go at once; count is at most 255, so it then fits.
    if (fill_ + static_cast<std::uint32_t>(count) > StoreSize) {
        outcome.dropped = fill_;
        fill_ = 0;
    }
    for (std::int32_t i = 0; i < count; ++i, ++readPosition_)
        store_[fill_++] =
            packet[HeaderSize + static_cast<std::size_t>(((readPosition_ - base) % r + r) % r)];
    return outcome;
}

std::uint32_t NtpBackChannel::read(std::uint8_t* buffer, std::uint64_t size) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, fill_));
    std::memcpy(buffer, store_.data(), n);
    std::memmove(store_.data(), store_.data() + n, fill_ - n);
    fill_ -= n;
    return n;
}

} // namespace vx::nazo
