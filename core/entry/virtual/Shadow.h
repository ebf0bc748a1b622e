#pragma once
// A shadow is the copy of one host surface that a virtual display's painter describes to the
// update engine; the update engine and the viewers read its pixels. A zero-copy shadow is a view
// of the host's own buffer, a self-contained shadow owns a copy. Shadows are used by the
// display's engine thread, and by the host's thread only under the painter's write lock.

#include "core/pixel/geometry/Rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::tk::posixvxm {

using ShadowRects = std::vector<sys::geometry::RectL>;

class Shadow {
public:
    virtual ~Shadow() = default;
    Shadow(const Shadow&) = delete;
    Shadow& operator=(const Shadow&) = delete;

    // Copies every rectangle from the source; true when done.
    virtual bool copyRects(const ShadowRects& rects, const std::uint8_t* source,
                           std::int32_t sourcePitch) = 0;
    // One region from the buffer just presented.
    virtual void copyFromBuffer(const sys::geometry::RectL& rect, const std::uint8_t* source,
                                std::int32_t sourcePitch) = 0;
    // One region from the buffer of the frame before.
    virtual void copyFromPrevious(const sys::geometry::RectL& rect, const std::uint8_t* source,
                                  std::int32_t sourcePitch) = 0;
    // The first byte of the top row.
    virtual std::uint8_t* pixels() = 0;
    // Bytes from one row to the next; negative when the rows run bottom-up in memory.
    virtual std::int32_t pitch() const = 0;
    virtual std::int32_t bytesPerPixel() const = 0;

    // {0, 0, width, height} of the frame.
    const sys::geometry::RectL& rect() const { return rect_; }

protected:
    Shadow(std::int32_t width, std::int32_t height) : rect_{0, 0, width, height} {}

private:
    sys::geometry::RectL rect_;
};

using Shadows = std::vector<std::unique_ptr<Shadow>>;

// Copies the rectangle, clipped to the frame, from the source (top row at `source`, pitch
// `sourcePitch`) to the destination (top row at `destination`, pitch `destinationPitch`); either
// pitch may be negative. Nothing is copied when the clipped rectangle is empty.
void copyRegion(const sys::geometry::RectL& rect, const sys::geometry::RectL& frame,
                const std::uint8_t* source, std::int32_t sourcePitch, std::uint8_t* destination,
                std::int32_t destinationPitch, std::int32_t bytesPerPixel);

// Owns width x height x 4 bytes, rows of width x 4 bytes. A bottom-up shadow presents its last
// row as the top row, with a negative pitch, while its copies address the block from its start:
// the host's rows land where the host has them.
class SelfContainedShadow : public Shadow {
public:
    SelfContainedShadow(std::int32_t width, std::int32_t height, bool topDown);

    bool copyRects(const ShadowRects& rects, const std::uint8_t* source,
                   std::int32_t sourcePitch) override;
    void copyFromBuffer(const sys::geometry::RectL& rect, const std::uint8_t* source,
                        std::int32_t sourcePitch) override;
    void copyFromPrevious(const sys::geometry::RectL& rect, const std::uint8_t* source,
                          std::int32_t sourcePitch) override;
    std::uint8_t* pixels() override;
    std::int32_t pitch() const override;
    std::int32_t bytesPerPixel() const override { return 4; }

private:
    std::int32_t rowBytes() const { return rect().width * 4; }

    std::vector<std::uint8_t> block_;
    bool topDown_;
};

// A view of the host's buffer: owns nothing. Copying from the presented buffer does nothing (the
// shadow is that buffer); copying from the previous one writes into the host's buffer.
class ZeroCopyShadow : public Shadow {
public:
    ZeroCopyShadow(std::int32_t width, std::int32_t height, std::int32_t pitch,
                   std::uint8_t* topRow);

    bool copyRects(const ShadowRects& rects, const std::uint8_t* source,
                   std::int32_t sourcePitch) override;
    void copyFromBuffer(const sys::geometry::RectL& rect, const std::uint8_t* source,
                        std::int32_t sourcePitch) override;
    void copyFromPrevious(const sys::geometry::RectL& rect, const std::uint8_t* source,
                          std::int32_t sourcePitch) override;
    std::uint8_t* pixels() override { return topRow_; }
    std::int32_t pitch() const override { return pitch_; }
    // |pitch| / width; 0 for a frame of no width.
    std::int32_t bytesPerPixel() const override;

private:
    std::int32_t pitch_;
    std::uint8_t* topRow_;
};

} // namespace vx::tk::posixvxm
