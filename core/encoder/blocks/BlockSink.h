#pragma once
// Where a block is written: one open block at a time, begun, filled and ended.

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// A block on the wire: 16-bit little-endian length of what follows, the opcode, the body. With its
// length field a block is at most this long; longer blocks are never sent.
constexpr std::size_t maxBlockBytes = 3940;
// The room a sink asks for when it opens a block.
constexpr std::size_t blockBufferBytes = 6144;

class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual void begin(std::uint32_t blockClass) = 0;
    // Closes the block. True when it has been handed on to be sent; false when it was not sent
    // (longer than maxBlockBytes, or written past the room of its buffer), so that the caller can
    // keep its content pending.
    virtual bool end(std::uint32_t storeKey) = 0;
    // The next byte to write; room() bytes may be written there before calling skip.
    virtual std::uint8_t* position() = 0;
    virtual void skip(std::size_t n) = 0;
    virtual void putU8(std::uint8_t value) = 0;
    virtual void putU16(std::uint16_t value) = 0; // little-endian
    virtual void putU32(std::uint32_t value) = 0; // little-endian
    // Bytes left in the open block's buffer. Writes, puts and skips past it are not performed and
    // make the block unsendable.
    virtual std::size_t room() const = 0;
    // Closes the open block, if any, without sending it.
    virtual void abandon() = 0;
};

} // namespace vx::nazo::vx3::encoder
