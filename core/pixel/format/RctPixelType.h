#pragma once
// "JRCT": three planes of 16-bit samples of the reversible colour transform, the form in which the
// compressed-stream encoder takes pixels.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/format/PixelTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx::sys::pixel {

// Plane 0 holds Y = (R + 2G + B) >> 2, plane 1 R - G, plane 2 B - G. The samples carry the
// precision of their source (8-bit channels, or 10-bit ones from "NM30"); the frame does not
// record which, the producer and the consumer agree on it.
struct PixTypeRctBase {
    using SampleType = std::int16_t;
    static constexpr FourCC fourCCs[] = {"JRCT"};
    static constexpr int planeCount = 3;

    static constexpr Rgb toRgb(RctSample s) {
        const RctChannels c = rctInverse(s, 255);
        return {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                static_cast<std::uint8_t>(c.b)};
    }
    static constexpr RctSample fromRgb(Rgb c) { return rctForward(c.r, c.g, c.b); }
};

// Planes of height rows of pitch bytes, stacked from data: plane k at byte k × pitch × height.
// The sample of pixel (x, y) is at byte y × pitch + 2x of each plane; the pitch is at least
// 2 × width.
template <class Base> struct PixTypePlanar : Base {
    using SampleType = typename Base::SampleType;
    static constexpr bool isDestination = true;

    static constexpr bool accepts(FourCC code) { return answersTo<Base>(code); }

    template <class Byte>
    static Byte* sampleAddress(const BasicFrameBuffer<Byte>& b, int plane, std::int32_t x,
                               std::int32_t y) {
        return b.data + std::ptrdiff_t{plane} * b.pitch * b.height + std::ptrdiff_t{y} * b.pitch +
               std::ptrdiff_t{x} * static_cast<std::ptrdiff_t>(sizeof(SampleType));
    }

    static RctSample readSample(const ConstFrameBuffer& b, std::int32_t x, std::int32_t y) {
        SampleType s[Base::planeCount];
        for (int k = 0; k < Base::planeCount; ++k)
            std::memcpy(&s[k], sampleAddress(b, k, x, y), sizeof(SampleType));
        return {s[0], s[1], s[2]};
    }
    static void writeSample(const FrameBuffer& b, std::int32_t x, std::int32_t y, RctSample s) {
        const SampleType samples[] = {s.y, s.p1, s.p2};
        for (int k = 0; k < Base::planeCount; ++k)
            std::memcpy(sampleAddress(b, k, x, y), &samples[k], sizeof(SampleType));
    }

    // At 8-bit precision.
    static Rgb readPixel(const ConstFrameBuffer& b, std::int32_t x, std::int32_t y) {
        return Base::toRgb(readSample(b, x, y));
    }
    static void writePixel(const FrameBuffer& b, std::int32_t x, std::int32_t y, Rgb c) {
        writeSample(b, x, y, Base::fromRgb(c));
    }
};

} // namespace vx::sys::pixel
