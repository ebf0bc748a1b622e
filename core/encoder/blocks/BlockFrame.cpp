/*
 * Fills a lent buffer with one length-prefixed block. The puts and skips pass through reserve,
 * which refuses a write that does not fit whole and marks the block, so that close returns 0 for
 * it.
 */
#include "core/encoder/blocks/BlockFrame.h"

#include "core/encoder/blocks/BlockSink.h"

namespace vx::nazo::vx3::encoder {

void BlockFrame::open(std::uint8_t* buffer, std::size_t capacity) {
    start_ = buffer;
    limit_ = buffer + capacity;
    write_ = buffer;
    overflowed_ = false;
    // A capacity below 2 overflows here already, so close never touches the length bytes.
    skip(2);
}

bool BlockFrame::reserve(std::size_t n) {
    if (n <= room())
        return true;
    overflowed_ = true;
    // Leaves no room, so a later, shorter write cannot land after the gap: with 3 bytes left, a
    // failed putU32 also stops the next putU8.
    write_ = limit_;
    return false;
}

void BlockFrame::skip(std::size_t n) {
    if (reserve(n))
        write_ += n;
}

void BlockFrame::putU8(std::uint8_t value) {
    if (reserve(1))
        *write_++ = value;
}

void BlockFrame::putU16(std::uint16_t value) {
    if (!reserve(2))
        return;
    *write_++ = static_cast<std::uint8_t>(value);
    *write_++ = static_cast<std::uint8_t>(value >> 8);
}

void BlockFrame::putU32(std::uint32_t value) {
    if (!reserve(4))
        return;
    for (int shift = 0; shift < 32; shift += 8)
        *write_++ = static_cast<std::uint8_t>(value >> shift);
}

std::size_t BlockFrame::close() {
    const auto used = static_cast<std::size_t>(write_ - start_);
    const bool sendable = !overflowed_ && used <= maxBlockBytes;
    if (sendable) {
        // The length excludes its own field: 300 bytes used store 298, as 0x2A then 0x01.
        start_[0] = static_cast<std::uint8_t>(used - 2);
        start_[1] = static_cast<std::uint8_t>((used - 2) >> 8);
    }
    discard();
    return sendable ? used : 0;
}

void BlockFrame::discard() {
    start_ = write_ = limit_ = nullptr;
}

} // namespace vx::nazo::vx3::encoder
