#pragma once
// What one head of the simulated adapter shows: the bytes its stream endpoint receives, cut into
// the atoms that carry the blocks (a 16-bit little-endian length, then that many bytes) and
// decoded into the head's frame store. A block that breaks the format is counted and dropped;
// the atoms after it are still read.

#include "tools/streamdecode/DecodedFrameStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazosim {

class HeadStream {
public:
    // Bytes as they arrive, in any pieces.
    void receive(const std::uint8_t* bytes, std::size_t size);

    const nazo::vx3::encoder::test::Picture& picture() const { return store_.picture(); }
    const nazo::vx3::encoder::test::DecodedFrameStore& store() const { return store_; }
    std::size_t blocks() const { return blocks_; }
    std::size_t badBlocks() const { return badBlocks_; }
    // Why the last bad block was refused.
    const std::string& lastError() const { return lastError_; }

private:
    std::vector<std::uint8_t> pending_;
    nazo::vx3::encoder::test::DecodedFrameStore store_;
    std::size_t blocks_ = 0;
    std::size_t badBlocks_ = 0;
    std::string lastError_;
};

} // namespace vx::nazosim
