#pragma once
// The conversion of one pixel for the scaled copy: bit for bit between equal types, zero between
// the 565 and 323 halves of a colour, the per-pixel converters for "YUY2", and through 8-bit
// R, G, B for every other pair (a 10-bit source gives its top 8 bits, also into "JRCT").

#include "core/pixel/format/PixelTypeTraits.h"
#include "core/pixel/format/YuyvPixelConverters.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx::sys::copy_detail {

// Source pixel at `in`, destination pixel at `out`; both packed types.
template <class Src, class Dst>
inline void convertPacked(const std::uint8_t* in, std::uint8_t* out) {
    if constexpr (std::is_same_v<Src, Dst>)
        std::memcpy(out, in, Dst::bytesPerPixel);
    else if constexpr (pixel::areComplementary<Src, Dst>)
        std::memset(out, 0, Dst::bytesPerPixel);
    else
        Dst::store(out, Dst::fromRgb(Src::toRgb(Src::load(in))));
}

template <class Src, class Dst>
inline void convertPixel(const pixel::ConstFrameBuffer& s, std::int32_t sx, std::int32_t sy,
                         const pixel::FrameBuffer& d, std::int32_t dx, std::int32_t dy) {
    using Rct = pixel::PixTypePlanar<pixel::PixTypeRctBase>;
    if constexpr (pixel::isPackedType<Src> && pixel::isPackedType<Dst>) {
        convertPacked<Src, Dst>(Src::pixelAddress(s, sx, sy), Dst::pixelAddress(d, dx, dy));
    } else if constexpr (pixel::isRctType<Src> && pixel::isRctType<Dst>) {
        for (int plane = 0; plane < 3; ++plane)
            std::memcpy(Rct::sampleAddress(d, plane, dx, dy), Rct::sampleAddress(s, plane, sx, sy),
                        sizeof(Rct::SampleType));
    } else if constexpr (pixel::isYuyvType<Src>) {
        pixel::yuyvPixelInto<Dst>(d, dx, dy, {Src::groupAddress(s, sx, sy), (sx & 1) != 0});
    } else {
        Dst::writePixel(d, dx, dy, Src::readPixel(s, sx, sy));
    }
}

} // namespace vx::sys::copy_detail
