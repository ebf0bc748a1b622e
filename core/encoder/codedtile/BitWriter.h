#pragma once
// Packs prefix codes least significant bit first into a bounded byte range.

#include "core/encoder/codedtile/VectorKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx::nazo::vx3::encoder {

class BitWriter {
public:
    BitWriter(std::uint8_t* begin, std::size_t capacity)
        : start_(begin), next_(begin), end_(begin + capacity) {}

    // Appends bits 0 to length - 1 of value, bit 0 first; value has no bits above length and
    // length is at most 56 (two codes of up to 28 bits may go in one call).
    void put(std::uint64_t value, unsigned length) {
        accumulator_ |= value << pending_;
        pending_ += length;
        if (end_ - next_ >= 8) {
            // Stores the whole accumulator and keeps only the bits of the unfinished byte; the
            // bytes after them are overwritten later (or are zero).
            storeLittleEndian(next_, accumulator_);
            next_ += pending_ >> 3;
            accumulator_ >>= pending_ & ~7u;
            pending_ &= 7;
        } else {
            putNearEnd();
        }
    }

    // Stores the last bits and pads with zeros to an even number of bytes; returns the stream's
    // length in bytes.
    std::size_t finish();

    // Bytes left after the next one to be written.
    std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }

    // For kernels built for other instruction sets, which must not share this class's inline
    // code: the state to hand over while room() is enough for what they write, and to take back.
    BitStreamState state() const { return {next_, accumulator_, pending_}; }
    void resume(const BitStreamState& state) {
        next_ = state.next;
        accumulator_ = state.accumulator;
        pending_ = state.pending;
    }

    // True when the stream did not fit; nothing was written beyond the range.
    bool overflowed() const { return overflowed_; }

private:
    static void storeLittleEndian(std::uint8_t* at, std::uint64_t value) {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        std::memcpy(at, bytes, 8);
    }

    // Inline, so that a writer held in locals stays in registers.
    void putNearEnd() {
        while (pending_ >= 8) {
            if (next_ == end_) {
                // Out of room: the rest of the stream is dropped.
                overflowed_ = true;
                accumulator_ = 0;
                pending_ = 0;
                return;
            }
            *next_++ = static_cast<std::uint8_t>(accumulator_);
            accumulator_ >>= 8;
            pending_ -= 8;
        }
    }

    std::uint8_t* start_;
    std::uint8_t* next_;
    std::uint8_t* end_;
    std::uint64_t accumulator_ = 0; // pending_ bits, all higher bits 0
    unsigned pending_ = 0;
    bool overflowed_ = false;
};

} // namespace vx::nazo::vx3::encoder
