#include "core/encoder/codedtile/BitWriter.h"

namespace vx::nazo::vx3::encoder {

std::size_t BitWriter::finish() {
    // Whole bytes first, then the unfinished one, then the padding byte: all bounded.
    putNearEnd();
    if (pending_ > 0) {
        pending_ = 8;
        putNearEnd();
    }
    if ((next_ - start_) % 2 != 0) {
        pending_ = 8;
        putNearEnd();
    }
    return static_cast<std::size_t>(next_ - start_);
}

} // namespace vx::nazo::vx3::encoder
