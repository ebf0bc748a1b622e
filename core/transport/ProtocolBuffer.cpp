/*
 * Hands out one fixed byte area front to back. The caller writes at the write position, then
 * commits the new end, which records those bytes as a segment and shrinks the room; reset rewinds
 * both and drops the segments but leaves the old bytes in place.
 */
#include "core/transport/ProtocolBuffer.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::transport {

ProtocolBuffer::ProtocolBuffer(std::uint64_t capacity, std::uint64_t segmentLimit)
    : area_(std::make_unique<std::uint8_t[]>(capacity)), capacity_(capacity),
      segmentLimit_(segmentLimit) {
    reset();
}

void ProtocolBuffer::reset() {
    write_ = area_.get();
    room_ = capacity_;
    segments_.clear();
}

bool ProtocolBuffer::commit(std::uint8_t* end) {
    // Refused rather than clamped: a wrapped room would let later writes pass the area's end.
    if (end < write_ || static_cast<std::uint64_t>(end - write_) > room_) {
        VX_ASSERT_FAILED("n <= room");
        return segments_.size() >= segmentLimit_;
    }
    const auto n = static_cast<std::uint32_t>(end - write_);
    room_ -= n;
    // Segments point into the area and follow each other without gaps; an empty commit still adds
    // one of length 0 and counts towards the limit.
    segments_.push_back(Segment{write_, n});
    write_ = end;
    return segments_.size() >= segmentLimit_;
}

} // namespace vx::nazo::vx3::transport
