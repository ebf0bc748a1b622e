#pragma once
// Read-only access to the pixels of one frame buffer as they appear on a target plane.

#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Transform.h"

#include <cstdint>
#include <memory>

namespace vx::sys::pixel {

// The pixels a surface reads. The description is copied; the memory stays its owner's.
struct ConstPixelBuffer : ConstFrameBuffer {};

} // namespace vx::sys::pixel

namespace vx::sys {

// A reader asks for a rectangle in target coordinates and receives its pixels as 565 words, as
// 565 words with their 323 residuals, or as XRGB words, whatever the buffer's own format and the
// translation, orientation and scaling between buffer and target.
//
// Output planes are packed: a read that delivers w × h pixels writes w × h values, row after row
// from the top. A read delivers the part of the request that the surface's pixels cover (a
// request reaching outside the bounds delivers less; an empty part writes nothing), and never
// allocates once the surface exists, except that a view read by more readers at once than ever
// before adds a scratch area for the newcomer.
//
// Surfaces are made only by createSurface (SurfaceFactory.h); whoever receives one owns it. Any
// number of threads may read one surface at once while nobody calls setBuffer.
class Surface : public pixel::ConstPixelBuffer {
public:
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    virtual ~Surface();

    // A new surface over the same pixels, shown through this surface's transform followed by u;
    // independent of this one. Null when no surface can be made for that transform.
    virtual std::unique_ptr<Surface> transformed(const geometry::Transform& u) const = 0;
    // Two planes of the same size.
    virtual void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                               std::uint8_t* plane323) const = 0;
    virtual void read565(const geometry::RectD& rect, std::uint16_t* plane) const = 0;
    // Red in bits 16-23, green in 8-15, blue in 0-7.
    virtual void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const = 0;
    // Both planes of read565And323 in one buffer: the 323 plane begins w × h words after the
    // start, w × h being the size of geometry::outerRect (rect) before any clipping.
    virtual void readSplit(const geometry::RectD& rect, std::uint16_t* buffer) const;
    // Reads from then on the given memory, which has the layout described so far (width,
    // height and format stay). The caller keeps it alive.
    virtual void setBuffer(const std::uint8_t* data, std::int32_t pitch) = 0;

    const pixel::ConstFrameBuffer& frameBuffer() const { return *this; }
    // Maps buffer pixel coordinates to target coordinates.
    const geometry::Transform& transform() const { return transform_; }
    // The buffer's extent on the target.
    const geometry::RectD& bounds() const { return bounds_; }
    // The most target rows a reader should request at once: a read of that many rows, no wider
    // than the bounds, needs at most 32768 of the buffer's pixels.
    std::int32_t bandHeight() const { return bandHeight_; }

protected:
    Surface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform);

private:
    geometry::Transform transform_;
    geometry::RectD bounds_;
    std::int32_t bandHeight_ = 1;
};

} // namespace vx::sys
