#pragma once
// The direct surface of "XBGR" and "ABGR" pixels (bytes R, G, B, X).

#include "core/pixel/surface/SimpleSurface.h"

namespace vx::sys {

class SurfaceBgr : public SimpleSurface<32> {
public:
    SurfaceBgr(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    // Not offered: throws the text "Not implemented" and writes nothing. Readers that compose
    // keyed surfaces treat such a surface as unreadable.
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
};

} // namespace vx::sys
