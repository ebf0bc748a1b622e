#pragma once
// The YUV pixel types, accepted as sources only: planar 4:2:0 ("IYUV", "YV12") and packed 4:2:2
// ("YUY2"). A pixel reads as 8-bit R, G, B by the two-stage BT.601 arithmetic.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/format/PixelTypes.h"

#include <cstddef>
#include <cstdint>

namespace vx::sys::pixel {

// The first chroma plane holds U (Cb).
struct PixTypeYuv420Base {
    static constexpr FourCC fourCCs[] = {"IYUV"};
    static constexpr bool uPlaneFirst = true;
};

// The first chroma plane holds V (Cr).
struct PixTypeYvu420Base {
    static constexpr FourCC fourCCs[] = {"YV12"};
    static constexpr bool uPlaneFirst = false;
};

// Three planes of bytes from data: the luma plane (height rows of pitch bytes, luma of (x, y) at
// y × pitch + x), then two chroma planes of (height + 1) / 2 rows of (pitch + 1) / 2 bytes, whose
// sample at column x / 2 of row y / 2 is shared by the 2 × 2 pixels around it. Rounding up keeps
// the last chroma row and column of an odd-sized frame inside its plane; this is the one layout
// that every reader of 4:2:0 buffers uses.
template <class Base> struct PixType420 : Base {
    static constexpr bool isDestination = false;

    static constexpr bool accepts(FourCC code) { return answersTo<Base>(code); }

    static constexpr std::int32_t chromaPitch(std::int32_t pitch) { return (pitch + 1) / 2; }
    static constexpr std::int32_t chromaRows(std::int32_t height) { return (height + 1) / 2; }
    template <class Byte> static std::ptrdiff_t firstChromaOffset(const BasicFrameBuffer<Byte>& b) {
        return std::ptrdiff_t{b.pitch} * b.height;
    }
    template <class Byte>
    static std::ptrdiff_t secondChromaOffset(const BasicFrameBuffer<Byte>& b) {
        return firstChromaOffset(b) + std::ptrdiff_t{chromaPitch(b.pitch)} * chromaRows(b.height);
    }
    template <class Byte> static std::ptrdiff_t uPlaneOffset(const BasicFrameBuffer<Byte>& b) {
        return Base::uPlaneFirst ? firstChromaOffset(b) : secondChromaOffset(b);
    }
    template <class Byte> static std::ptrdiff_t vPlaneOffset(const BasicFrameBuffer<Byte>& b) {
        return Base::uPlaneFirst ? secondChromaOffset(b) : firstChromaOffset(b);
    }

    template <class Byte>
    static Byte* lumaAddress(const BasicFrameBuffer<Byte>& b, std::int32_t x, std::int32_t y) {
        return b.data + std::ptrdiff_t{y} * b.pitch + x;
    }
    // The chroma samples of the pair that holds column x, in chroma row y / 2.
    template <class Byte>
    static Byte* uAddress(const BasicFrameBuffer<Byte>& b, std::int32_t x, std::int32_t y) {
        return b.data + uPlaneOffset(b) + chromaIndex(b, x, y);
    }
    template <class Byte>
    static Byte* vAddress(const BasicFrameBuffer<Byte>& b, std::int32_t x, std::int32_t y) {
        return b.data + vPlaneOffset(b) + chromaIndex(b, x, y);
    }

    static Rgb readPixel(const ConstFrameBuffer& b, std::int32_t x, std::int32_t y) {
        return yuvToRgbTwoStage(*lumaAddress(b, x, y), *uAddress(b, x, y), *vAddress(b, x, y));
    }

private:
    template <class Byte>
    static std::ptrdiff_t chromaIndex(const BasicFrameBuffer<Byte>& b, std::int32_t x,
                                      std::int32_t y) {
        return std::ptrdiff_t{y / 2} * chromaPitch(b.pitch) + x / 2;
    }
};

// Pixels 2k and 2k + 1 of a row share the four bytes at 4k: Y0, U, Y1, V.
struct PixTypeYuyv {
    static constexpr FourCC fourCCs[] = {"YUY2"};
    static constexpr bool isDestination = false;

    static constexpr bool accepts(FourCC code) { return answersTo<PixTypeYuyv>(code); }

    // The four-byte group that holds pixel x.
    template <class Byte>
    static Byte* groupAddress(const BasicFrameBuffer<Byte>& b, std::int32_t x, std::int32_t y) {
        return b.data + std::ptrdiff_t{y} * b.pitch + std::ptrdiff_t{x / 2} * 4;
    }

    static Rgb readPixel(const ConstFrameBuffer& b, std::int32_t x, std::int32_t y) {
        const std::uint8_t* group = groupAddress(b, x, y);
        return yuvToRgbTwoStage(group[(x & 1) ? 2 : 0], group[1], group[3]);
    }
};

} // namespace vx::sys::pixel
