#pragma once
// The view that scales a buffer on its target, by nearest-neighbour sampling.

#include "core/pixel/surface/BaseSurface.h"
#include "core/pixel/surface/SurfaceScratch.h"

namespace vx::sys {

// Reads the pixels behind the request from the surface beneath it (the buffer in its
// orientation, unscaled and unmoved) into a scratch area and samples them in 16.16 fixed point.
// The scale factors apply along the target's axes; each is raised to 0.04 when smaller, which
// keeps the steps within 32 bits, and scales above 65536 sample as 65536. Reads larger than the
// scratch area are split into parts that fit.
class StdScaledSurface : public BaseSurface {
public:
    static constexpr double minimumScale = 0.04;

    // Raises std::runtime_error "Couldn't create scaled surface!" when the surface beneath
    // cannot be made.
    StdScaledSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
    void setBuffer(const std::uint8_t* data, std::int32_t pitch) override;

private:
    // The tests' view of its state.
    friend struct StdScaledSurfaceTestAccess;

    template <class Planes> void readScaled(const geometry::RectD& rect, Planes out) const;

    std::unique_ptr<Surface> inner_;
    double scaleX_;
    double scaleY_;
    std::int64_t stepX_;
    std::int64_t stepY_;
    // The pixels of the surface beneath, in its own coordinates.
    geometry::RectL innerPixels_;
    ScratchPool scratch_;
};

} // namespace vx::sys
