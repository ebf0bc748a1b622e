#pragma once
// The code tables of the coded draw commands (0x70 + t for 8-bit samples, 0x78 for 16-bit
// samples): each difference between neighbouring samples becomes a prefix code, sent least
// significant bit first. The 16-bit table and the decoder table the adapter is given for it
// (DecoderTable.h) are one pair built from the same rows, so what is coded is what decodes.

#include "core/sys/assert/Assert.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vx::nazo {

struct Code {
    std::uint32_t bits;
    std::uint32_t length;
};

// 8-bit table 0: the 1-bit code 0 for no change, else a 1 bit and the 8 bits of d.
inline Code code8(std::uint8_t difference) {
    return difference == 0 ? Code{0, 1} : Code{2u * difference + 1u, 9};
}

// 8-bit table 3: the difference itself.
inline Code code8Identity(std::uint8_t difference) {
    return Code{difference, 8};
}

// 16-bit table 0, built on first use; any thread may read it.
Code code16(std::uint16_t difference);

// Our 16-bit table as the list of its codes: each either a difference of its own or, for
// rawBits 16, the escape after which the difference follows as 16 bits, least significant
// first. Built on first use; the code table and the decoder table are both made from it.
struct Code16Entry {
    Code code;
    std::uint16_t difference;
    std::uint32_t rawBits;
};
const std::vector<Code16Entry>& code16Entries();

// Packs codes least significant bit first into 32-bit little-endian words at out. Whole words
// are stored, so up to 3 bytes past the stream's end are written; callers have the writer's
// headroom behind them.
class CodePacker {
public:
    explicit CodePacker(std::uint8_t* out) : out_(out) {}

    void put(Code code) {
        if (code.length > 32) {
            VX_ASSERT_FAILED("code.length <= 32");
            return;
        }
        accumulator_ |= std::uint64_t{code.bits} << pending_;
        pending_ += code.length;
        total_ += code.length;
        if (pending_ >= 32) {
            storeWord();
            accumulator_ >>= 32;
            pending_ -= 32;
        }
    }
    void pad(std::uint32_t bits) {
        if (bits > 32) {
            VX_ASSERT_FAILED("bits <= 32");
            return;
        }
        put(Code{0, bits});
    }
    // Byte offset, from the stream start, of the word the next bit goes into.
    std::uint32_t fillingWordOffset() const { return 4 * (total_ / 32); }
    // Stores what is pending; the stream's length in bytes.
    std::uint32_t finish() {
        if (pending_ > 0)
            storeWord();
        return (total_ + 7) / 8;
    }

private:
    void storeWord() {
        const auto word = static_cast<std::uint32_t>(accumulator_);
        out_[0] = static_cast<std::uint8_t>(word);
        out_[1] = static_cast<std::uint8_t>(word >> 8);
        out_[2] = static_cast<std::uint8_t>(word >> 16);
        out_[3] = static_cast<std::uint8_t>(word >> 24);
        out_ += 4;
    }

    std::uint8_t* out_;
    std::uint64_t accumulator_ = 0;
    std::uint32_t pending_ = 0;
    std::uint32_t total_ = 0;
};

} // namespace vx::nazo
