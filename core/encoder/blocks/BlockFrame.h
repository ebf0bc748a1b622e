#pragma once
// The framing of one block inside a buffer lent by the writer: room for the length field, bounded
// writes, and the length written when the block is closed.

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

class BlockFrame {
public:
    // Starts a block at `buffer`; the first two bytes are kept for the length field.
    void open(std::uint8_t* buffer, std::size_t capacity);
    bool isOpen() const { return start_ != nullptr; }

    std::uint8_t* position() const { return write_; }
    std::size_t room() const { return static_cast<std::size_t>(limit_ - write_); }
    // Bytes from the block's start (its length field) to the write position.
    std::size_t used() const { return static_cast<std::size_t>(write_ - start_); }
    // Whether a write went past the room.
    bool overflowed() const { return overflowed_; }
    void skip(std::size_t n);
    void putU8(std::uint8_t value);
    void putU16(std::uint16_t value);
    void putU32(std::uint32_t value);

    // Ends the block: when it can be sent, writes its length field and returns its size with the
    // field (at most maxBlockBytes); otherwise returns 0. The frame is closed in either case.
    std::size_t close();
    // Ends the block without a length.
    void discard();

private:
    bool reserve(std::size_t n);

    std::uint8_t* start_ = nullptr;
    std::uint8_t* write_ = nullptr;
    std::uint8_t* limit_ = nullptr;
    bool overflowed_ = false;
};

} // namespace vx::nazo::vx3::encoder
