#pragma once
// What a head's quality policy sees of a frame and what it decides for it. Qualities run from 0
// (coarsest) to 255 (finest).

#include <array>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// The previous frame's use of the adapter's limits (1.0 = the limit itself); all zero on heads
// without a conformance check.
struct ConformanceResult {
    float frameUtilisation = 0.0f;
    float tileUtilisation = 0.0f;
    float stripeUtilisation = 0.0f;
    bool overrun = false;
};

// Built by the device window for every frame; the policies only read it. The render descriptor,
// the bytes after the frame rate and the two window values belong to the device window.
struct QualityInput {
    std::array<std::uint8_t, 16> renderDescriptor{};
    float contentFrameRate = 0.0f;
    std::uint32_t renderExtra = 0;
    ConformanceResult conformance;
    // The tile-weighted average quality now shown on the device.
    std::int32_t displayedQuality = 0;
    bool videoContent = false;
    std::int32_t windowValue0 = 0;
    std::int32_t windowValue1 = 0;
    std::uint32_t pixelCount = 0;
};

struct QualityDecision {
    std::int32_t quality = 255;
    // The highest quality the renderer may use for the frame.
    std::int32_t maximum = 255;
    friend bool operator==(const QualityDecision&, const QualityDecision&) = default;
};

struct QualityBounds {
    std::uint8_t maxQVid = 255;
    std::uint8_t minQVid = 16;
    std::uint8_t maxQDesktop = 255;
    std::uint8_t minQDesktop = 128;
    std::uint8_t targetFramerate = 30;
    // 1 means no video policy; other values are the configured policy mode.
    std::int32_t mode = 1;
};

// Frames above this many pixels (3840 x 2160 and larger) count as very large.
constexpr std::uint32_t kLargeFramePixels = 8294399;

// Called by the device window only, under its lock: decide, frameQueued, frameSent, and later
// frameCompleted for each frame.
class IQualityPolicy {
public:
    virtual ~IQualityPolicy() = default;
    virtual QualityDecision decide(const QualityInput& input) = 0;
    // The frame was encoded with `used`.
    virtual void frameQueued(std::uint32_t id, const QualityInput& input,
                             const QualityDecision& used) = 0;
    virtual void frameSent(std::uint32_t id) = 0;
    virtual void frameCompleted(std::uint32_t id) = 0;
};

// Shared by the policies of one head.
class IQualityBounds {
public:
    virtual ~IQualityBounds() = default;
    virtual QualityBounds getBounds() = 0;
};

} // namespace vx::nazo::vx3::encoder
