#pragma once
// The copy function for transforms that scale, mirror or turn: every destination pixel wholly
// inside the source's image takes the one source pixel found through the inverse transform
// (nearest sample, no filtering), converted to the destination type.

#include "core/pixel/copy/PixelConversion.h"
#include "core/pixel/copy/PixelCopyFunction.h"
#include "core/pixel/copy/ScaledRegion.h"
#include "core/pixel/copy/ScaledRegionSampling.h"
#include "core/pixel/format/ColourKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx::sys {

template <class Src, class Dst> class GenericPixelCopy final : public PixelCopyFunction {
public:
    explicit GenericPixelCopy(const PixelCopyParams& params) : PixelCopyFunction(params) {}

    using PixelCopyFunction::copy;
    void copy(const pixel::ConstFrameBuffer& source, pixel::FrameBuffer& destination,
              const geometry::RectL& rect, CopyOrigin origin) const override {
        const ScaledRegion region =
            findScaledRegion(params().transform, inverse(), source, destination, rect, origin);
        if (region.empty())
            return;
        const geometry::Transform& t = inverse();
        if (t.b == 0 && t.c == 0)
            sampleAxes<false>(source, destination, region, origin);
        else if (t.a == 0 && t.d == 0)
            sampleAxes<true>(source, destination, region, origin);
        else
            sampleEach(source, destination, region, origin);
    }

private:
    // Four-byte pixels copied unchanged: a whole row is sampled by words, and each enlarged row
    // is sampled again from its source row (still in cache) rather than copied from the
    // destination row above, which costs more.
    static constexpr bool samplesWholeWords = [] {
        if constexpr (std::is_same_v<Src, Dst> && pixel::isPackedType<Dst>)
            return Dst::bytesPerPixel == 4;
        return false;
    }();

    // Each source coordinate follows one destination coordinate alone: the one that depends on
    // the column is worked out once per column for a run of columns and reused by every row.
    // Swapped, the column gives the source row and the row the source column.
    template <bool swapped>
    void sampleAxes(const pixel::ConstFrameBuffer& s, const pixel::FrameBuffer& d,
                    const ScaledRegion& region, CopyOrigin origin) const {
        const geometry::Transform& t = inverse();
        const double columnScale = swapped ? t.c : t.a;
        const double columnOffset = swapped ? t.ty : t.tx;
        const double rowScale = swapped ? t.b : t.d;
        const double rowOffset = swapped ? t.tx : t.ty;
        const std::int32_t columnLimit = swapped ? s.height : s.width;
        const std::int32_t rowLimit = swapped ? s.width : s.height;

        // A run as wide as a 4K row, so that a whole row is copied at a time: walking the rows
        // once per narrower run of columns costs more in memory traffic than the table saves.
        constexpr std::int32_t run = 4096;
        std::int32_t fromColumn[run];
        for (std::int32_t x0 = region.left; x0 < region.right; x0 += run) {
            const std::int32_t count = std::min(run, region.right - x0);
            for (std::int32_t i = 0; i < count; ++i)
                fromColumn[i] = sampleAxis(columnScale, columnOffset,
                                           static_cast<double>(x0 + i) + origin.x, columnLimit);
            ColumnPeriod period;
            if constexpr (!swapped && samplesWholeWords)
                period = findColumnPeriod(fromColumn, count);
            std::int32_t previousRow = -1;
            for (std::int32_t y = region.top; y < region.bottom; ++y) {
                const std::int32_t fromRow =
                    sampleAxis(rowScale, rowOffset, static_cast<double>(y) + origin.y, rowLimit);
                if constexpr (!swapped && pixel::isPackedType<Src> && pixel::isPackedType<Dst>) {
                    std::uint8_t* out = Dst::pixelAddress(d, x0, y);
                    if (fromRow == previousRow && !samplesWholeWords) {
                        // An enlarged row repeats the one above it.
                        std::memcpy(out, Dst::pixelAddress(d, x0, y - 1),
                                    static_cast<std::size_t>(count) * Dst::bytesPerPixel);
                        continue;
                    }
                    previousRow = fromRow;
                    const std::uint8_t* in = Src::pixelAddress(s, 0, fromRow);
                    if constexpr (samplesWholeWords) {
                        sampleRow32(in, s.width, fromColumn, period, out, count);
                    } else {
                        for (std::int32_t i = 0; i < count; ++i, out += Dst::bytesPerPixel)
                            copy_detail::convertPacked<Src, Dst>(
                                in + std::ptrdiff_t{fromColumn[i]} * Src::bytesPerPixel, out);
                    }
                } else {
                    for (std::int32_t i = 0; i < count; ++i) {
                        if constexpr (swapped)
                            copy_detail::convertPixel<Src, Dst>(s, fromRow, fromColumn[i], d,
                                                                x0 + i, y);
                        else
                            copy_detail::convertPixel<Src, Dst>(s, fromColumn[i], fromRow, d,
                                                                x0 + i, y);
                    }
                }
            }
        }
    }

    // Any other transform: every pixel mapped on its own, written only when its sample lies
    // inside the source.
    void sampleEach(const pixel::ConstFrameBuffer& s, const pixel::FrameBuffer& d,
                    const ScaledRegion& region, CopyOrigin origin) const {
        for (std::int32_t y = region.top; y < region.bottom; ++y) {
            for (std::int32_t x = region.left; x < region.right; ++x) {
                const SourcePixel p = samplePixel(inverse(), static_cast<double>(x) + origin.x,
                                                  static_cast<double>(y) + origin.y);
                if (p.x >= 0 && p.y >= 0 && p.x < s.width && p.y < s.height)
                    copy_detail::convertPixel<Src, Dst>(s, p.x, p.y, d, x, y);
            }
        }
    }
};

} // namespace vx::sys
