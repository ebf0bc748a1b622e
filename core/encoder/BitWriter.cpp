/*
 * Moves the bits gathered by put into the byte range, whole words first and the last bytes in
 * finish, counting the bytes the stream needs whether or not they fitted.
 */
#include "core/encoder/BitWriter.h"

namespace vx::nazo::vx3::encoder {

void BitWriter::storeWord() {
    if (end_ - next_ >= 4) {
        for (int shift = 0; shift < 32; shift += 8)
            *next_++ = static_cast<std::uint8_t>(accumulator_ >> shift);
    } else {
        overflowed_ = true;
        next_ = end_;
    }
    written_ += 4;
    accumulator_ >>= 32;
    pending_ -= 32;
}

void BitWriter::storeByte(std::uint8_t value) {
    if (next_ != end_)
        *next_++ = value;
    else
        overflowed_ = true;
    ++written_;
}

std::size_t BitWriter::finish() {
    // With 11 bits pending two bytes are stored, pending_ going 11, 3, 0; a plain subtraction
    // would wrap the unsigned count.
    for (; pending_ > 0; pending_ = pending_ > 8 ? pending_ - 8 : 0) {
        storeByte(static_cast<std::uint8_t>(accumulator_));
        accumulator_ >>= 8;
    }
    if (written_ % 2 != 0)
        storeByte(0);
    return written_;
}

} // namespace vx::nazo::vx3::encoder
