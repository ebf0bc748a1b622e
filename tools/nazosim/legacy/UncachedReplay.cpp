/*
 * Measures what each new picture would cost if only the box around its changed pixels were sent.
 * frame compares the scan-out with a kept copy of the last picture, updates the copy and draws the
 * box from it into a link that counts bytes. Both the copy and the byte count carry over between
 * calls, so pictures must come one at a time and in order.
 */
#include "tools/nazosim/legacy/UncachedReplay.h"

#include "core/legacy/device/NazoCapabilities.h"
#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/tests/decoder/CountingConn.h"

#include <algorithm>

namespace vx::nazosim {

namespace {
// The replay's own layout of the two planes; the addresses cost the same bytes anywhere.
constexpr std::uint32_t replay16Base = 0;
constexpr std::uint32_t replay8Base = 0x800000;
// The difference mode with the Dunmo board forms and one padding bit, as the core starts it.
constexpr std::uint32_t replayKind = 4;
constexpr std::int32_t replayFlags = 0xD1;
} // namespace

UncachedReplay::UncachedReplay()
    : link_(std::make_unique<nazo::test::CountingConn>("UncachedReplay", 0)) {
    nazo::NazoCapabilities capabilities;
    capabilities.videoRamEnd = 0x1000000;
    // The drawing writes to *link_, which is declared before it in the class and so is destroyed
    // after it.
    drawing_ = std::make_unique<nazo::NazoDrawing>(*link_, capabilities);
    drawing_->setRenderMode(replayKind, replayFlags);
    link_->bytes = 0; // the decoder table is sent once, not per frame
}

// Defined here because the header only forward-declares the two types its unique_ptrs delete.
UncachedReplay::~UncachedReplay() = default;

std::uint64_t UncachedReplay::bytes() const {
    return link_->bytes;
}

void UncachedReplay::frame(const nazo::test::AdapterModel& memory) {
    const nazo::test::AdapterModel::ScanOut scan = memory.scanOut();
    if (scan.width == 0 || scan.height == 0 || scan.width > 4096 || scan.height > 4096)
        return;
    // The size starts at 0 x 0, so the first picture is always drawn whole.
    const bool whole = scan.width != width_ || scan.height != height_;
    if (whole) {
        width_ = scan.width;
        height_ = scan.height;
        shown16_.assign(static_cast<std::size_t>(width_) * height_, 0);
        shown8_.assign(shown16_.size(), 0);
    }
    // The box starts inside out and its right and bottom are exclusive. Changes at (10, 5) and
    // (12, 7) give left 10, right 13, top 5, bottom 8: 3 x 3 pixels.
    std::uint32_t left = width_, right = 0, top = height_, bottom = 0;
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint16_t* row16 = shown16_.data() + static_cast<std::size_t>(y) * width_;
        std::uint8_t* row8 = shown8_.data() + static_cast<std::size_t>(y) * width_;
        for (std::uint32_t x = 0; x < width_; ++x) {
            const std::uint16_t sample16 =
                memory.sampleAt(scan.start16 + y * scan.stride16 + 2 * x);
            // Without the second plane this is 0, so leaving 24-bit mode marks pixels whose stored
            // low byte was not 0 as changed.
            const std::uint8_t sample8 =
                scan.planes24 ? memory.byteAt(scan.start8 + y * scan.stride8 + x) : 0;
            if (!whole && sample16 == row16[x] && sample8 == row8[x])
                continue;
            row16[x] = sample16;
            row8[x] = sample8;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    // An unchanged picture still counts as a frame, at no cost in bytes.
    ++frames_;
    if (left >= right)
        return;
    // Index of the box's first pixel, doubled for the 16-bit plane's byte address: at width 1920,
    // left 10 and top 5 give 9610, so byte 19220.
    const std::size_t at = static_cast<std::size_t>(top) * width_ + left;
    const auto width = static_cast<std::int32_t>(right - left);
    const auto rows = static_cast<std::int32_t>(bottom - top);
    const auto stride = static_cast<std::int32_t>(width_);
    if (scan.planes24)
        drawing_->draw24Rows(replay16Base + static_cast<std::uint32_t>(2 * at), 2 * stride,
                             replay8Base + static_cast<std::uint32_t>(at), stride, width, rows,
                             shown16_.data() + at, stride, shown8_.data() + at, stride);
    else
        drawing_->draw16Rows(replay16Base + static_cast<std::uint32_t>(2 * at), 2 * stride, width,
                             rows, shown16_.data() + at, stride);
    drawing_->flush(true, true);
}

} // namespace vx::nazosim
