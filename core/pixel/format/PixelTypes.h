#pragma once
// The packed RGB pixel types: their codes, their storage and the channel rules by which a pixel is
// read as 8-bit R, G, B and written from them. Every conversion between two of them goes through
// 8-bit R, G, B.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/FourCC.h"
#include "core/pixel/format/FrameBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vx::sys::pixel {

// Word 0xXXRRGGBB, in memory B, G, R, X. Bits 24-31 carry no colour: ignored on reading, written
// 0. "ARGB" and "NM32" are other names of the same type; its top byte is never alpha.
struct PixTypeXrgbBase {
    using DataType = std::uint32_t;
    static constexpr FourCC fourCCs[] = {"XRGB", "ARGB", "NM32"};

    static constexpr Rgb toRgb(DataType p) {
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p)};
    }
    static constexpr DataType fromRgb(Rgb c) { return packXrgb(c); }
};

// Word 0xXXBBGGRR, in memory R, G, B, X; "ABGR" names the same type.
struct PixTypeXbgrBase {
    using DataType = std::uint32_t;
    static constexpr FourCC fourCCs[] = {"XBGR", "ABGR"};

    static constexpr Rgb toRgb(DataType p) {
        return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p >> 16)};
    }
    static constexpr DataType fromRgb(Rgb c) {
        return std::uint32_t{c.b} << 16 | std::uint32_t{c.g} << 8 | c.r;
    }
};

// Three bytes B, G, R.
struct PixTypeRgbBase {
    struct DataType {
        std::uint8_t b = 0;
        std::uint8_t g = 0;
        std::uint8_t r = 0;
    };
    static constexpr FourCC fourCCs[] = {"NM24"};

    static constexpr Rgb toRgb(DataType p) { return {p.r, p.g, p.b}; }
    static constexpr DataType fromRgb(Rgb c) { return {c.b, c.g, c.r}; }
};
static_assert(sizeof(PixTypeRgbBase::DataType) == 3);

// 10 bits each: B in bits 0-9, G in 10-19, R in 20-29; bits 30 and 31 carry no colour.
struct PixTypeRgb30Base {
    struct R10G10B10 {
        std::uint32_t bits = 0;
    };
    using DataType = R10G10B10;
    static constexpr FourCC fourCCs[] = {"NM30"};

    struct Channels10 {
        int r = 0;
        int g = 0;
        int b = 0;
    };

    // The top 8 of each 10 bits.
    static constexpr Rgb toRgb(DataType p) {
        return {static_cast<std::uint8_t>(p.bits >> 22), static_cast<std::uint8_t>(p.bits >> 12),
                static_cast<std::uint8_t>(p.bits >> 2)};
    }
    // Each channel widened to (v << 2) | (v >> 6): 255 becomes 1023, 128 becomes 514.
    static constexpr DataType fromRgb(Rgb c) {
        return fromChannels10({widen(c.r), widen(c.g), widen(c.b)});
    }
    static constexpr Channels10 toChannels10(DataType p) {
        return {static_cast<int>((p.bits >> 20) & 0x3FF), static_cast<int>((p.bits >> 10) & 0x3FF),
                static_cast<int>(p.bits & 0x3FF)};
    }
    // Channels of 0 to 1023.
    static constexpr DataType fromChannels10(Channels10 c) {
        return {static_cast<std::uint32_t>(c.r) << 20 | static_cast<std::uint32_t>(c.g) << 10 |
                static_cast<std::uint32_t>(c.b)};
    }

private:
    static constexpr int widen(std::uint8_t v) { return v << 2 | v >> 6; }
};
static_assert(sizeof(PixTypeRgb30Base::R10G10B10) == 4);

// B in bits 0-4, G in 5-10, R in 11-15: the high bits of each channel. Reading leaves the low
// bits 0 (0xFFFF reads as 248, 252, 248); writing drops them without rounding.
struct PixType565Base {
    using DataType = std::uint16_t;
    static constexpr FourCC fourCCs[] = {"NM16"};

    static constexpr Rgb toRgb(DataType p) {
        return {static_cast<std::uint8_t>((p >> 11) << 3),
                static_cast<std::uint8_t>(((p >> 5) & 0x3F) << 2),
                static_cast<std::uint8_t>((p & 0x1F) << 3)};
    }
    static constexpr DataType fromRgb(Rgb c) { return pack565(c); }
};

// The low bits that 565 drops: B & 7 in bits 0-2, G & 3 in 3-4, R & 7 in 5-7. Read unscaled
// (0 to 7, 0 to 3, 0 to 7). A 565 pixel and a 323 pixel together hold a 24-bit colour exactly.
struct PixType323Base {
    using DataType = std::uint8_t;
    static constexpr FourCC fourCCs[] = {"NM08"};

    static constexpr Rgb toRgb(DataType p) {
        return {static_cast<std::uint8_t>(p >> 5), static_cast<std::uint8_t>((p >> 3) & 3),
                static_cast<std::uint8_t>(p & 7)};
    }
    static constexpr DataType fromRgb(Rgb c) { return pack323(c); }
};

template <class Base> constexpr bool answersTo(FourCC code) {
    for (const FourCC& own : Base::fourCCs) {
        if (own == code)
            return true;
    }
    return false;
}

// A packed pixel type: pixel x of row y starts at byte y × pitch + x × bytesPerPixel. Pixels are
// read and written byte-wise, so rows need no alignment.
template <class Base> struct PixTypeHelper : Base {
    using DataType = typename Base::DataType;
    static constexpr int bytesPerPixel = sizeof(DataType);
    static constexpr bool isDestination = true;

    static constexpr bool accepts(FourCC code) { return answersTo<Base>(code); }

    template <class Byte>
    static Byte* pixelAddress(const BasicFrameBuffer<Byte>& buffer, std::int32_t x,
                              std::int32_t y) {
        return buffer.data + std::ptrdiff_t{y} * buffer.pitch + std::ptrdiff_t{x} * bytesPerPixel;
    }

    static DataType load(const std::uint8_t* at) {
        DataType p;
        std::memcpy(&p, at, sizeof p);
        return p;
    }
    static void store(std::uint8_t* at, DataType p) { std::memcpy(at, &p, sizeof p); }

    static Rgb readPixel(const ConstFrameBuffer& buffer, std::int32_t x, std::int32_t y) {
        return Base::toRgb(load(pixelAddress(buffer, x, y)));
    }
    static void writePixel(const FrameBuffer& buffer, std::int32_t x, std::int32_t y, Rgb c) {
        store(pixelAddress(buffer, x, y), Base::fromRgb(c));
    }
};

} // namespace vx::sys::pixel
