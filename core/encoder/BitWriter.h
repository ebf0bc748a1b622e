#pragma once
// Packs prefix codes least significant bit first into a bounded byte range.

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

class BitWriter {
public:
    BitWriter(std::uint8_t* begin, std::size_t capacity) : next_(begin), end_(begin + capacity) {}

    // Appends bits 0 to length - 1 of value, bit 0 first; value has no bits above length and
    // length is at most 32. Bits are stored as little-endian 32-bit words.
    void put(std::uint32_t value, unsigned length) {
        accumulator_ |= static_cast<std::uint64_t>(value) << pending_;
        pending_ += length;
        if (pending_ >= 32)
            storeWord();
    }

    // Stores the last bits and pads with zeros to an even number of bytes; returns the stream's
    // length in bytes (the length it needed, when it overflowed).
    std::size_t finish();

    // True when the stream did not fit; nothing was written beyond the range.
    bool overflowed() const { return overflowed_; }

private:
    void storeWord();
    void storeByte(std::uint8_t value);

    std::uint8_t* next_;
    std::uint8_t* end_;
    std::size_t written_ = 0;
    std::uint64_t accumulator_ = 0;
    unsigned pending_ = 0;
    bool overflowed_ = false;
};

} // namespace vx::nazo::vx3::encoder
