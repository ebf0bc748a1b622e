#pragma once
// A hook for an encoder outside the pipeline, which the kind-3 tile-group encoder drives. Every
// device of this system passes the null one.

#include "core/encoder/groups/TileGroup.h"
#include "core/pixel/geometry/Rect.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

// The coded tile groups of an external encoder: `count` elements of `stride` bytes from `base`,
// element i being grid tile i of the frame, each starting with its 16-bit little-endian length.
struct CodedElements {
    const std::uint8_t* base = nullptr;
    std::int32_t stride = 0;
    std::uint32_t count = 0;
};

class ExternalEncoder {
public:
    virtual ~ExternalEncoder() = default;
    virtual void setSize(std::int32_t width, std::int32_t height) = 0;
    virtual void submitRegion(const sys::geometry::RectL& box, TileSize tile) = 0;
    // Where the coded tile groups are; no base when the encoder codes nothing. Stays unchanged
    // until the next submitRegion.
    virtual CodedElements codedElements() const = 0;
};

class NullExternalEncoder final : public ExternalEncoder {
public:
    void setSize(std::int32_t, std::int32_t) override {}
    void submitRegion(const sys::geometry::RectL&, TileSize) override {}
    CodedElements codedElements() const override { return {}; }
};

class ExternalEncoderFactory {
public:
    virtual ~ExternalEncoderFactory() = default;
    virtual std::unique_ptr<ExternalEncoder> create() const = 0;
};

class NullExternalEncoderFactory final : public ExternalEncoderFactory {
public:
    std::unique_ptr<ExternalEncoder> create() const override {
        return std::make_unique<NullExternalEncoder>();
    }
};

} // namespace vx::nazo::vx3::encoder
