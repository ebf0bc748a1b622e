/*
 * Copies a rectangle by stepping through its rows and handing each one to a converter that is
 * picked at compile time from the two pixel types. CopyRect moves only the row numbers; convertRow
 * turns coordinates into addresses and either calls a row kernel for the pair or loops over the
 * pixels itself. Its branches split first by source layout, then by destination, and the first
 * match wins, so special pairs must stand before the general fallbacks. Planar RCT rows travel as
 * column-0 pointers plus a start column, while packed rows travel as the address of their first
 * pixel.
 */
#pragma once
// The rectangle converters: one per pair of a source and a destination pixel type, each fixed at
// build time. They convert one pixel for one pixel, row after row, and are the conversion step
// of the unscaled copy, which clips both rectangles to their buffers before calling them.

#include "core/pixel/format/ColourKernels.h"
#include "core/pixel/format/PixelTypeTraits.h"
#include "core/pixel/format/ScalarRows.h"
#include "core/pixel/format/YuvPixelTypes.h"
#include "core/pixel/format/YuyvPixelConverters.h"
#include "core/pixel/geometry/Rect.h"

#include <cstdint>
#include <cstring>

namespace vx::sys {

namespace copy_detail {

using namespace pixel;

inline const std::int16_t* constSamples(const ConstFrameBuffer& b, int plane, std::int32_t x,
                                        std::int32_t y) {
    // The cast makes the result count in 16-bit samples, so adding 1 moves one pixel along the
    // plane.
    return reinterpret_cast<const std::int16_t*>(
        PixTypePlanar<PixTypeRctBase>::sampleAddress(b, plane, x, y));
}

inline RctPlaneRows rctRows(const FrameBuffer& b, std::int32_t x, std::int32_t y) {
    using Rct = PixTypePlanar<PixTypeRctBase>;
    // The pointers stay at column 0 because the kernels add the start column themselves when they
    // store. Passing the address of column x here as well would apply the offset twice.
    return {reinterpret_cast<std::int16_t*>(Rct::sampleAddress(b, 0, 0, y)),
            reinterpret_cast<std::int16_t*>(Rct::sampleAddress(b, 1, 0, y)),
            reinterpret_cast<std::int16_t*>(Rct::sampleAddress(b, 2, 0, y)), x};
}

// Writes an 8-bit colour as destination pixel (x, y).
template <class Dst> void writeColour(const FrameBuffer& d, std::int32_t x, std::int32_t y, Rgb c) {
    Dst::writePixel(d, x, y, c);
}

// One row of `count` pixels from source (sx, sy) into destination (dx, dy).
template <class Src, class Dst>
void convertRow(const ConstFrameBuffer& s, const FrameBuffer& d, std::int32_t sx, std::int32_t sy,
                std::int32_t dx, std::int32_t dy, std::int32_t count) {
    if constexpr (is420Type<Src>) {
        const std::uint8_t* luma = Src::lumaAddress(s, sx, sy);
        const std::uint8_t* u = Src::uAddress(s, sx, sy);
        const std::uint8_t* v = Src::vAddress(s, sx, sy);
        // Passing sx gives the kernels its parity: at an odd column the first pixel is the second
        // of its chroma pair. With sx = 5 and count = 20, the SSE2 form converts 1 pixel alone,
        // then 16 in a vector step, then 3 in the tail.
        if constexpr (isPackedOf<Dst, PixType565Base>) {
            yuv420RowTo565(luma, u, v,
                           reinterpret_cast<std::uint16_t*>(Dst::pixelAddress(d, dx, dy)), count,
                           sx);
        } else if constexpr (isRctType<Dst>) {
            yuv420RowToRct(luma, u, v, sx, rctRows(d, dx, dy), count);
        } else {
            std::uint8_t* out = Dst::pixelAddress(d, dx, dy);
            rows::yuv420Row(luma, u, v, count, sx, rows::TwoStage{}, [out](std::int32_t i, Rgb c) {
                Dst::store(out + std::ptrdiff_t{i} * Dst::bytesPerPixel, Dst::fromRgb(c));
            });
        }
    } else if constexpr (isYuyvType<Src>) {
        const std::uint8_t* row = s.data + std::ptrdiff_t{sy} * s.pitch;
        if constexpr (isPackedOf<Dst, PixType565Base>) {
            // This kernel wants the first pixel's own luma byte. For sx = 3 that is byte 6, the
            // second luma of the group in bytes 4 to 7, with U one byte before it and V one byte
            // after.
            yuyvRowTo565(row + std::ptrdiff_t{sx} * 2,
                         reinterpret_cast<std::uint16_t*>(Dst::pixelAddress(d, dx, dy)), count, sx);
        } else if constexpr (isPackedOf<Dst, PixTypeXrgbBase>) {
            yuyvRowToXrgb(row + std::ptrdiff_t{sx} * 2,
                          reinterpret_cast<std::uint32_t*>(Dst::pixelAddress(d, dx, dy)), count,
                          sx);
        } else if constexpr (isRctType<Dst>) {
            // Unlike the two kernels above, this one takes the start of the four-byte group and
            // finds the pixel in it from the parity of sx. For sx = 3 the address is 3 / 2 * 4 =
            // byte 4.
            yuyvRowToRct(row + std::ptrdiff_t{sx / 2} * 4, sx, rctRows(d, dx, dy), count);
        } else {
            YuyvPixelCursor cursor{row + std::ptrdiff_t{sx / 2} * 4, (sx & 1) != 0};
            for (std::int32_t i = 0; i < count; ++i) {
                yuyvPixelInto<Dst>(d, dx + i, dy, cursor);
                // The group advances only after its second pixel, so the test must come before the
                // flag is flipped. From sx = 3 the cursor starts at byte 4 on the second pixel,
                // then serves both pixels of the group at byte 8.
                if (cursor.second)
                    cursor.group += 4;
                cursor.second = !cursor.second;
            }
        }
    } else if constexpr (isRctType<Src>) {
        if constexpr (isRctType<Dst>) {
            // Samples are two bytes each and are copied as they are, with no trip through 8-bit
            // RGB that could round them.
            for (int plane = 0; plane < 3; ++plane)
                std::memcpy(PixTypePlanar<PixTypeRctBase>::sampleAddress(d, plane, dx, dy),
                            PixTypePlanar<PixTypeRctBase>::sampleAddress(s, plane, sx, sy),
                            2 * static_cast<std::size_t>(count));
        } else if constexpr (isPackedOf<Dst, PixTypeRgb30Base>) {
            const ConstRctPlaneRows planes{constSamples(s, 0, 0, sy), constSamples(s, 1, 0, sy),
                                           constSamples(s, 2, 0, sy), sx};
            rctRowToRgb30(planes, reinterpret_cast<std::uint32_t*>(Dst::pixelAddress(d, dx, dy)),
                          count);
        } else {
            // The remaining destinations are reached through an 8-bit colour, one pixel at a time.
            for (std::int32_t i = 0; i < count; ++i)
                writeColour<Dst>(d, dx + i, dy, Src::readPixel(s, sx + i, sy));
        }
    } else {
        // Packed RGB sources.
        const std::uint8_t* in = Src::pixelAddress(s, sx, sy);
        if constexpr (std::is_same_v<Src, Dst>) {
            std::memcpy(Dst::pixelAddress(d, dx, dy), in,
                        static_cast<std::size_t>(count) * Dst::bytesPerPixel);
        } else if constexpr (areComplementary<Src, Dst>) {
            // The source pixels are not read for such a pair; the destination run simply becomes
            // zero bytes.
            std::memset(Dst::pixelAddress(d, dx, dy), 0,
                        static_cast<std::size_t>(count) * Dst::bytesPerPixel);
        } else if constexpr (isPackedOf<Dst, PixType565Base> &&
                             (isPackedOf<Src, PixTypeRgbBase> ||
                              isPackedOf<Src, PixTypeXrgbBase>)) {
            // The second argument is the number of bytes beyond B, G, R in each source pixel,
            // which sets the kernel's stride to 3 or 4.
            rgbRowTo565(in, isPackedOf<Src, PixTypeXrgbBase> ? 1 : 0,
                        reinterpret_cast<std::uint16_t*>(Dst::pixelAddress(d, dx, dy)), count);
        } else if constexpr (isPackedOf<Dst, PixType565Base> && isPackedOf<Src, PixTypeXbgrBase>) {
            bgrRowTo565(in, 1, reinterpret_cast<std::uint16_t*>(Dst::pixelAddress(d, dx, dy)),
                        count);
        } else if constexpr (isPackedOf<Src, PixTypeRgbBase> && isPackedOf<Dst, PixTypeXrgbBase>) {
            // Bytes B, G, R into bytes 0 to 2; byte 3 keeps its value.
            std::uint8_t* out = Dst::pixelAddress(d, dx, dy);
            // Copying four bytes at once would overwrite byte 3 of the destination and read past
            // the last source pixel.
            for (std::int32_t i = 0; i < count; ++i, in += 3, out += 4)
                std::memcpy(out, in, 3);
        } else if constexpr ((isPackedOf<Src, PixTypeXbgrBase> &&
                              isPackedOf<Dst, PixTypeXrgbBase>) ||
                             (isPackedOf<Src, PixTypeXrgbBase> &&
                              isPackedOf<Dst, PixTypeXbgrBase>)) {
            std::uint8_t* out = Dst::pixelAddress(d, dx, dy);
            for (std::int32_t i = 0; i < count; ++i, in += 4, out += 4) {
                std::uint32_t w;
                std::memcpy(&w, in, 4);
                // Exchanges the lowest and third bytes, so the same line serves both directions.
                // 0xFF112233 becomes 0x00332211: the top byte is written as zero, not kept.
                w = (w & 0xFF) << 16 | (w & 0xFF00) | ((w >> 16) & 0xFF);
                std::memcpy(out, &w, 4);
            }
        } else if constexpr (isRctType<Dst> && isPackedOf<Src, PixTypeRgb30Base>) {
            rgb30RowToRct(reinterpret_cast<const std::uint32_t*>(in), rctRows(d, dx, dy), count);
        } else if constexpr (isRctType<Dst> && isPackedOf<Src, PixTypeRgbBase>) {
            rgb24RowToRct(in, rctRows(d, dx, dy), count);
        } else if constexpr (isRctType<Dst> && isPackedOf<Src, PixTypeXbgrBase>) {
            xbgrRowToRct(reinterpret_cast<const std::uint32_t*>(in), rctRows(d, dx, dy), count);
        } else if constexpr (isRctType<Dst> && isPackedOf<Src, PixTypeXrgbBase>) {
            xrgbRowToRct(reinterpret_cast<const std::uint32_t*>(in), rctRows(d, dx, dy), count);
        } else if constexpr (isPackedOf<Src, PixTypeXrgbBase> && isPackedOf<Dst, PixTypeRgbBase>) {
            pixel::xrgbRowToRgb24(in, Dst::pixelAddress(d, dx, dy), count);
        } else if constexpr (isPackedOf<Src, PixTypeXrgbBase> &&
                             isPackedOf<Dst, PixTypeRgb30Base>) {
            pixel::xrgbRowToRgb30(in, Dst::pixelAddress(d, dx, dy), count);
        } else if constexpr (isRctType<Dst>) {
            // This must follow the RCT kernels above, since its condition also matches their
            // pairs. A planar pixel is spread over three planes, so it is written by coordinates
            // and not through a running output pointer.
            for (std::int32_t i = 0; i < count; ++i, in += Src::bytesPerPixel)
                writeColour<Dst>(d, dx + i, dy, Src::toRgb(Src::load(in)));
        } else {
            // Last resort for packed pairs: each pixel is loaded, reduced to an 8-bit colour and
            // packed again.
            std::uint8_t* out = Dst::pixelAddress(d, dx, dy);
            for (std::int32_t i = 0; i < count;
                 ++i, in += Src::bytesPerPixel, out += Dst::bytesPerPixel)
                Dst::store(out, Dst::fromRgb(Src::toRgb(Src::load(in))));
        }
    }
}

} // namespace copy_detail

// Converts source.width × source.height pixels: source pixel (s.x + i, s.y + j) into
// destination pixel (d.x + i, d.y + j); of d only x and y are read. Both rectangles must lie
// inside their buffers and the buffers be of the converter's types; nothing is checked. Reads
// only the pixels converted, the chroma samples they use and, for "YUY2", the whole four-byte
// groups that hold them; writes nothing else. Throws nothing, allocates nothing.
template <class Src, class Dst>
void CopyRect(const pixel::ConstFrameBuffer& source, pixel::FrameBuffer& destination,
              geometry::RectL s, geometry::RectL d) {
    // A negative width must not reach convertRow, where the cast to size_t would turn it into a
    // huge memcpy or memset length. A height of zero or less just skips the loop.
    if (s.width <= 0)
        return;
    // The rectangles are passed by value, so they serve as loop counters without changing the
    // caller's copies.
    for (; s.height > 0; --s.height, ++s.y, ++d.y)
        copy_detail::convertRow<Src, Dst>(source, destination, s.x, s.y, d.x, d.y, s.width);
}

} // namespace vx::sys
