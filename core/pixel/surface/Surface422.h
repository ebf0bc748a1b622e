#pragma once
// The direct surface of packed 4:2:2 pixels ("YUY2": Y0, U, Y1, V for each pair of pixels).

#include "core/pixel/surface/SimpleSurface.h"

namespace vx::sys {

class Surface422 : public SimpleSurface<16> {
public:
    Surface422(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
};

} // namespace vx::sys
