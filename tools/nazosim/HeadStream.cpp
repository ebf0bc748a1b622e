/*
 * Cuts a head's bytes into length-prefixed blocks and applies each whole one to the frame store,
 * keeping an unfinished tail for the next call.
 */
#include "tools/nazosim/HeadStream.h"

namespace vx::nazosim {

void HeadStream::receive(const std::uint8_t* bytes, std::size_t size) {
    pending_.insert(pending_.end(), bytes, bytes + size);
    std::size_t at = 0;
    while (pending_.size() - at >= 2) {
        // The length leaves out its own two bytes: 0x05 0x01 is 261, so 263 bytes must be there.
        const std::size_t length = pending_[at] | (pending_[at + 1] << 8);
        if (pending_.size() - at < 2 + length)
            break;
        const std::vector<std::uint8_t> block(pending_.begin() + static_cast<std::ptrdiff_t>(at),
                                              pending_.begin() +
                                                  static_cast<std::ptrdiff_t>(at + 2 + length));
        at += 2 + length;
        ++blocks_;
        try {
            store_.apply(block);
        } catch (const nazo::vx3::encoder::test::DecodeError& error) {
            ++badBlocks_;
            lastError_ = error.what();
            // lastError() prefers the store's own refusal only once its count has risen above this
            // one.
            refusedAtLastError_ = store_.tilesRefused();
        }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace vx::nazosim
