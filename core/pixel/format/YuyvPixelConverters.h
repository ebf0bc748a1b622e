#pragma once
// Single "YUY2" pixels into each destination type, by the two-stage YUV arithmetic. The unscaled
// row converters call them per pixel for the destinations without a row kernel, and the scaled
// copy for every pixel it writes.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/PixelTypeTraits.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/RctPixelType.h"

#include <cstdint>
#include <cstring>

namespace vx::sys::pixel {

// One pixel of a 4:2:2 row: the four-byte group Y0, U, Y1, V that holds it, and whether it is
// the group's second pixel (the one of Y1).
struct YuyvPixelCursor {
    const std::uint8_t* group = nullptr;
    bool second = false;
};

// The three sample addresses of one "JRCT" pixel, one in each plane.
struct RctSampleAddresses {
    std::uint8_t* luma = nullptr;
    std::uint8_t* redDifference = nullptr;
    std::uint8_t* blueDifference = nullptr;
};

inline Rgb yuyvPixelColour(YuyvPixelCursor p) {
    return yuvToRgbTwoStage(p.group[p.second ? 2 : 0], p.group[1], p.group[3]);
}

template <class Base> void storeYuyvPixel(std::uint8_t* at, YuyvPixelCursor p) {
    PixTypeHelper<Base>::store(at, Base::fromRgb(yuyvPixelColour(p)));
}

inline void yuyvPixelTo323(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixType323Base>(at, p);
}
inline void yuyvPixelTo565(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixType565Base>(at, p);
}
inline void yuyvPixelToRgb30(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixTypeRgb30Base>(at, p);
}
inline void yuyvPixelToRgb(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixTypeRgbBase>(at, p);
}
inline void yuyvPixelToXbgr(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixTypeXbgrBase>(at, p);
}
inline void yuyvPixelToXrgb(std::uint8_t* at, YuyvPixelCursor p) {
    storeYuyvPixel<PixTypeXrgbBase>(at, p);
}
// The forward transform of the clamped RGB, which differs from the direct YUV-to-transform
// arithmetic of the row kernel yuyvRowToRct.
inline void yuyvPixelToRct(RctSampleAddresses at, YuyvPixelCursor p) {
    const Rgb c = yuyvPixelColour(p);
    const RctSample s = rctForward(c.r, c.g, c.b);
    std::memcpy(at.luma, &s.y, sizeof s.y);
    std::memcpy(at.redDifference, &s.p1, sizeof s.p1);
    std::memcpy(at.blueDifference, &s.p2, sizeof s.p2);
}

// The converter of the destination type, for destination pixel (x, y).
template <class Dst>
void yuyvPixelInto(const FrameBuffer& d, std::int32_t x, std::int32_t y, YuyvPixelCursor p) {
    if constexpr (isRctType<Dst>) {
        using Rct = PixTypePlanar<PixTypeRctBase>;
        yuyvPixelToRct({Rct::sampleAddress(d, 0, x, y), Rct::sampleAddress(d, 1, x, y),
                        Rct::sampleAddress(d, 2, x, y)},
                       p);
    } else if constexpr (isPackedOf<Dst, PixType323Base>) {
        yuyvPixelTo323(Dst::pixelAddress(d, x, y), p);
    } else if constexpr (isPackedOf<Dst, PixType565Base>) {
        yuyvPixelTo565(Dst::pixelAddress(d, x, y), p);
    } else if constexpr (isPackedOf<Dst, PixTypeRgb30Base>) {
        yuyvPixelToRgb30(Dst::pixelAddress(d, x, y), p);
    } else if constexpr (isPackedOf<Dst, PixTypeRgbBase>) {
        yuyvPixelToRgb(Dst::pixelAddress(d, x, y), p);
    } else if constexpr (isPackedOf<Dst, PixTypeXbgrBase>) {
        yuyvPixelToXbgr(Dst::pixelAddress(d, x, y), p);
    } else {
        static_assert(isPackedOf<Dst, PixTypeXrgbBase>);
        yuyvPixelToXrgb(Dst::pixelAddress(d, x, y), p);
    }
}

} // namespace vx::sys::pixel
