#pragma once
// The adapter's frame store as the block stream draws it: the stream's configuration sets the
// picture's size, and every coded tile and raw rectangle is decoded into it. Coded tiles are
// dequantised with the steps of the table slot each block names, run back through the sum and
// difference pyramid and the colour transform; raw rectangles of 32- and 24-bit pixels (blue,
// green, red, then an unused byte for 32 bits) are copied. Throws DecodeError where the stream
// departs from the format.
//
// The stream is read in order on the calling thread, and every check of its framing and control
// blocks is made there, so that apply() throws for the block that is wrong. Without drawing
// threads coded tiles are decoded there too. Decoding and drawing a coded tile needs no more of
// the stream than the code tables in force and the steps its table slots held when it came:
// with drawing threads, coded tiles are entropy-decoded and drawn by them as they come while the
// calling thread reads on, and a tile whose coding is wrong is refused there, counted in
// tilesRefused(), instead of apply() throwing for it. A tile is drawn only after the tiles before
// it over the same pixels, so every pixel is drawn in stream order and the picture is the one the
// calling thread alone would draw.

#include "tools/streamdecode/BlockStreamDecoder.h"
#include "tools/streamdecode/QueuedTile.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

struct Picture {
    int width = 0;
    int height = 0;
    // Red, green, blue per pixel, rows top down.
    std::vector<std::uint8_t> rgb;

    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

class TileDrawers;

class DecodedFrameStore {
public:
    // With no drawing threads every block is drawn before apply() returns.
    explicit DecodedFrameStore(int drawingThreads = 0);
    ~DecodedFrameStore();
    DecodedFrameStore(const DecodedFrameStore&) = delete;
    DecodedFrameStore& operator=(const DecodedFrameStore&) = delete;

    // Returns with the picture complete after a page or present block, a raw rectangle or a
    // change of size; otherwise tiles may still be drawn.
    void apply(const std::vector<std::uint8_t>& block);
    void applyAll(const std::vector<std::vector<std::uint8_t>>& blocks) {
        for (const auto& block : blocks)
            apply(block);
    }

    const BlockStreamDecoder& stream() const { return stream_; }
    // Black where nothing was drawn; empty before the stream configured a size. Waits for the
    // tiles still being drawn.
    const Picture& picture() const {
        finishDrawing();
        return picture_;
    }
    // Tiles and raw rectangles drawn so far (the stream keeps neither once drawn).
    std::size_t tilesDrawn() const {
        finishDrawing();
        return tilesDrawn_ - tilesRefused_;
    }
    // Coded tiles the drawing threads refused for their coding, complete up to the last time
    // the picture was complete, and why the last of them was refused.
    std::size_t tilesRefused() const { return tilesRefused_; }
    std::string lastRefusal() const;
    std::size_t rectsDrawn() const { return rectsDrawn_; }
    // The processor time the drawing threads spent, complete up to the last time the picture
    // was complete.
    std::chrono::nanoseconds drawingWork() const;

private:
    void resize();
    void queue(DecodedTile&& tile);
    // Queues a coded tile block for the drawing threads; false where its framing is wrong, for
    // the stream to refuse it.
    bool queueBlock(const std::vector<std::uint8_t>& block);
    // Decodes a tile queued as its block, on a drawing thread; false when it is refused.
    bool decodeQueued(QueuedTile& queued) const;
    void finishDrawing() const;
    void drawRect(const DecodedRawRect& rect);

    BlockStreamDecoder stream_;
    // The reading accessors are const to their callers but finish the drawing first; the store
    // is used by one thread at a time.
    mutable Picture picture_;
    QueuedTile serialTile_; // without drawing threads
    std::unique_ptr<TileDrawers> drawers_;
    std::size_t tilesDrawn_ = 0;
    std::size_t rectsDrawn_ = 0;
    // The stream's table slots as the tiles queued since they last changed see them.
    std::shared_ptr<const TableSlots> slots_;
    mutable std::atomic<std::size_t> tilesRefused_{0};
    mutable std::mutex refusalLock_;
    mutable std::string lastRefusal_;
};

// The samples of one 8 x 8 plane from its 64 dequantised coefficients (row-major output).
std::array<int, 64> inversePyramid(const std::array<int, 64>& coefficients);

} // namespace vx::nazo::vx3::encoder::test
