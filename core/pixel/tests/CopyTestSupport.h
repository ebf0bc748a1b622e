#pragma once
// Buffers for the copy and surface tests: sources whose last byte lies right before a guard
// page, destinations inside a border of known bytes, and the layouts of every pixel type.

#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/format/PixelTypeTraits.h"
#include "os/Testing.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vx::sys::test {

// The smallest pitch that holds a row of `width` pixels of T.
template <class T> std::int32_t minimumPitch(std::int32_t width) {
    if constexpr (pixel::isPackedType<T>)
        return width * T::bytesPerPixel;
    else if constexpr (pixel::is420Type<T>)
        return width;
    else if constexpr (pixel::isRctType<T>)
        return 2 * width;
    else
        return 4 * ((width + 1) / 2);
}

// Bytes from the data pointer to the end of the last plane.
template <class T> std::size_t bufferBytes(std::int32_t pitch, std::int32_t height) {
    const auto plane = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
    if constexpr (pixel::is420Type<T>)
        return plane + 2 * static_cast<std::size_t>(T::chromaPitch(pitch)) *
                           static_cast<std::size_t>(T::chromaRows(height));
    else if constexpr (pixel::isRctType<T>)
        return 3 * plane;
    else
        return plane;
}

// Random pixels of T; reading one byte past the end of the last plane faults at once.
template <class T> class GuardedSource {
public:
    GuardedSource(std::int32_t width, std::int32_t height, std::int32_t extraPitch,
                  std::uint32_t seed)
        : pitch_(minimumPitch<T>(width) + extraPitch), size_(bufferBytes<T>(pitch_, height)),
          guarded_(size_) {
        std::uint8_t* data = guarded_.data();
        if (!data) {
            fallback_.resize(size_);
            data = fallback_.data();
        }
        std::mt19937 random(seed);
        for (std::size_t i = 0; i < size_; ++i)
            data[i] = static_cast<std::uint8_t>(random());
        frame_ = {data, pitch_, width, height, T::fourCCs[0]};
    }

    pixel::ConstFrameBuffer frame() const { return frame_; }
    // For tests that set particular pixels.
    const pixel::FrameBuffer& writable() const { return frame_; }

private:
    std::int32_t pitch_;
    std::size_t size_;
    os::testing::GuardedBuffer guarded_;
    std::vector<std::uint8_t> fallback_;
    pixel::FrameBuffer frame_;
};

// A destination of T whose rows and planes lie inside a border: `border` rows above and below
// the planes and `border` bytes left of every row and beyond its pixels, all filled with a
// known pattern together with the pixels.
template <class T> class BorderedDestination {
public:
    BorderedDestination(std::int32_t width, std::int32_t height, std::int32_t border = 16)
        : pitch_(minimumPitch<T>(width) + 2 * border),
          memory_(bufferBytes<T>(pitch_, height) +
                  2 * static_cast<std::size_t>(border) * static_cast<std::size_t>(pitch_)) {
        for (std::size_t i = 0; i < memory_.size(); ++i)
            memory_[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
        frame_ = {memory_.data() + static_cast<std::ptrdiff_t>(border) * pitch_ + border, pitch_,
                  width, height, T::fourCCs[0]};
    }

    pixel::FrameBuffer& frame() { return frame_; }
    const std::vector<std::uint8_t>& memory() const { return memory_; }
    // A frame over `other`'s memory laid out like this destination's.
    pixel::FrameBuffer frameIn(std::vector<std::uint8_t>& other) const {
        pixel::FrameBuffer f = frame_;
        f.data = other.data() + (frame_.data - memory_.data());
        return f;
    }

private:
    std::int32_t pitch_;
    std::vector<std::uint8_t> memory_;
    pixel::FrameBuffer frame_;
};

} // namespace vx::sys::test
