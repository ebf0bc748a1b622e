#pragma once
// A byte area filled by a stream's user and handed on whole: the data committed into it is kept
// as a list of segments, in order.

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport {

class ProtocolBuffer {
public:
    struct Segment {
        std::uint8_t* start;
        std::uint32_t length;
    };

    ProtocolBuffer(std::uint64_t capacity, std::uint64_t segmentLimit);
    ProtocolBuffer(const ProtocolBuffer&) = delete;
    ProtocolBuffer& operator=(const ProtocolBuffer&) = delete;

    void reset();
    // Appends the segment from the write position to end; true when the segment count has
    // reached the limit. An end before the write position or past the room is an assertion
    // failure and commits nothing.
    bool commit(std::uint8_t* end);

    std::uint8_t* start() { return area_.get(); }
    const std::uint8_t* start() const { return area_.get(); }
    std::uint64_t capacity() const { return capacity_; }
    std::uint8_t* writePosition() { return write_; }
    const std::uint8_t* writePosition() const { return write_; }
    std::uint64_t room() const { return room_; }
    std::uint64_t segmentLimit() const { return segmentLimit_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // Bytes committed so far.
    std::uint64_t used() const { return capacity_ - room_; }

private:
    std::unique_ptr<std::uint8_t[]> area_;
    std::uint64_t capacity_;
    std::uint64_t segmentLimit_;
    std::uint8_t* write_ = nullptr;
    std::uint64_t room_ = 0;
    std::vector<Segment> segments_;
};

using ProtocolBufferPtr = std::shared_ptr<ProtocolBuffer>;

} // namespace vx::nazo::vx3::transport
