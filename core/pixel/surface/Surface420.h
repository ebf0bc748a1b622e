#pragma once
// The direct surface of planar 4:2:0 pixels ("IYUV", "YV12").

#include "core/pixel/surface/BaseSurface.h"

#include <cstddef>

namespace vx::sys {

// The luma plane starts at the data pointer; the chroma planes lie at the given byte offsets
// from it, in the layout of pixel::PixType420 (chroma pitch (pitch + 1) / 2). Luma row y,
// column x takes chroma row y / 2, column x / 2.
class Surface420 : public BaseSurface {
public:
    Surface420(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform,
               std::ptrdiff_t uOffset, std::ptrdiff_t vOffset);

    void read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                       std::uint8_t* plane323) const override;
    void read565(const geometry::RectD& rect, std::uint16_t* plane) const override;
    void readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const override;
    // The chroma planes move with the luma plane: their offsets follow the new pitch.
    void setBuffer(const std::uint8_t* data, std::int32_t pitch) override;

    std::ptrdiff_t uOffset() const { return uOffset_; }
    std::ptrdiff_t vOffset() const { return vOffset_; }

private:
    struct RowPointers {
        const std::uint8_t* luma;
        const std::uint8_t* u;
        const std::uint8_t* v;
    };
    RowPointers rowPointers(std::int32_t x, std::int32_t y) const;

    std::ptrdiff_t uOffset_;
    std::ptrdiff_t vOffset_;
    bool uPlaneFirst_;
};

} // namespace vx::sys
