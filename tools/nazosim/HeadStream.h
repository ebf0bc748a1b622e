#pragma once
// What one head of the simulated adapter shows: the bytes its stream endpoint receives, cut into
// the atoms that carry the blocks (a 16-bit little-endian length, then that many bytes) and
// decoded into the head's frame store. A block that breaks the format is counted and dropped;
// the atoms after it are still read. Coded tiles are decoded and drawn by the head's own drawing
// threads, so that one port's thread reads the streams of its heads at the frame rate of the host;
// a coded tile whose coding is wrong is counted there, by the next frame's boundary.

#include "tools/streamdecode/DecodedFrameStore.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::nazosim {

class HeadStream {
public:
    HeadStream() : store_(DrawingThreads) {}

    // Bytes as they arrive, in any pieces.
    void receive(const std::uint8_t* bytes, std::size_t size);

    const nazo::vx3::encoder::test::Picture& picture() const { return store_.picture(); }
    const nazo::vx3::encoder::test::DecodedFrameStore& store() const { return store_; }
    std::size_t blocks() const { return blocks_; }
    std::size_t badBlocks() const { return badBlocks_ + store_.tilesRefused(); }
    // Why the last bad block was refused.
    std::string lastError() const {
        return store_.tilesRefused() > refusedAtLastError_ ? store_.lastRefusal() : lastError_;
    }
    // The processor time of the drawing threads, complete after each frame's boundary.
    std::chrono::nanoseconds drawingWork() const { return store_.drawingWork(); }

private:
    static constexpr int DrawingThreads = 3;

    std::vector<std::uint8_t> pending_;
    nazo::vx3::encoder::test::DecodedFrameStore store_;
    std::size_t blocks_ = 0;
    std::size_t badBlocks_ = 0;
    std::string lastError_;
    std::size_t refusedAtLastError_ = 0;
};

} // namespace vx::nazosim
