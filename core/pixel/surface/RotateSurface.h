#pragma once
// The view that turns or mirrors a buffer on its target (the orientations 1 to 7).

#include "core/pixel/geometry/Rotation.h"
#include "core/pixel/surface/BaseSurface.h"
#include "core/pixel/surface/SurfaceScratch.h"

namespace vx::sys {

// Reads the request turned back by the orientation from the surface beneath it (the buffer
// moved by what remains of the transform) into a scratch area and rearranges the pixels. Reads
// larger than the scratch area are split into parts that fit.
class RotateSurface : public BaseSurface {
public:
    // Raises std::runtime_error "Couldn't create rotated surface!" when the surface beneath
    // cannot be made.
    RotateSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
    void setBuffer(const std::uint8_t* data, std::int32_t pitch) override;

    geometry::Rotation orientation() const { return orientation_; }

private:
    template <class Planes> void readTurned(const geometry::RectD& rect, Planes out) const;

    geometry::Rotation orientation_;
    // Where the buffer's pixel (0, 0) lies in the coordinates of the surface beneath.
    geometry::Point innerOffset_;
    std::unique_ptr<Surface> inner_;
    ScratchPool scratch_;
};

} // namespace vx::sys
