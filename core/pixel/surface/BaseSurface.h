#pragma once
// The common base of every concrete surface: the origin, the derived surfaces and the pixel
// rectangle behind a request.

#include "core/pixel/surface/Surface.h"

namespace vx::sys {

class BaseSurface : public Surface {
public:
    std::unique_ptr<Surface> transformed(const geometry::Transform& u) const override;
    // Repoints the description; the views also pass it on to the surface beneath them.
    void setBuffer(const std::uint8_t* data, std::int32_t pitch) override;

    // Where the buffer's pixel (0, 0) lies in the coordinates that reads take, before any scale
    // of a view: the transform's translation, divided by the scale for scaled views.
    const geometry::Point& origin() const { return origin_; }

protected:
    // The origin is the translation of the transform's decomposition.
    BaseSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);
    BaseSurface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform,
                geometry::Point origin);

    // The buffer pixels behind a request: the request shifted by minus the origin, its enclosing
    // pixel rectangle, clipped to the buffer.
    geometry::RectL pixelRect(const geometry::RectD& rect) const;
    // The first byte of row y of the buffer (of the first plane, for planar formats).
    const std::uint8_t* rowAddress(std::int32_t y) const {
        return data + std::ptrdiff_t{y} * pitch;
    }

private:
    geometry::Point origin_;
};

} // namespace vx::sys
