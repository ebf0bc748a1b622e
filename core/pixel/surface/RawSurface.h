#pragma once
// Direct surfaces of the packed RGB formats, one per stored pixel type: unsigned 8-bit ("NM08"),
// unsigned 16-bit ("NM16"), unsigned 32-bit ("XRGB", "ARGB", "NM32"),
// PixTypeRgbBase::DataType ("NM24") and PixTypeRgb30Base::R10G10B10 ("NM30").
//
// The 8-bit and 16-bit outputs are not widened: an "NM08" pixel is the low part of a colour and
// reads as an all-zero 565 word with itself as the 323 residual, or as XRGB channels of 0 to 7,
// 0 to 3, 0 to 7; an "NM16" pixel reads as itself with a zero residual, or as XRGB channels whose
// low bits are 0.

#include "core/pixel/surface/SimpleSurface.h"

namespace vx::sys {

template <class T> class RawSurface : public SimpleSurface<8 * static_cast<int>(sizeof(T))> {
public:
    RawSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
};

} // namespace vx::sys
