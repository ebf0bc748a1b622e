#pragma once
// The view that moves a buffer on its target.

#include "core/pixel/surface/BaseSurface.h"

namespace vx::sys {

// Reads the request shifted by minus the translation from the direct surface beneath it.
class TranslateSurface : public BaseSurface {
public:
    // Raises std::runtime_error "Couldn't create translated surface!" when the buffer has no
    // direct surface.
    TranslateSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
    void setBuffer(const std::uint8_t* data, std::int32_t pitch) override;

private:
    geometry::RectD shifted(const geometry::RectD& rect) const;

    std::unique_ptr<Surface> inner_;
};

} // namespace vx::sys
