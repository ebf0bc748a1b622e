#pragma once
// What a head's encoder set-up hands to the head's device window: the quality policy, the tile
// renderer that turns damaged regions into encoded blocks, and the video stream strategy that
// owns the head's block writer. The device window takes all three out of it.

#include "core/encoder/quality/QualityTypes.h"
#include "core/encoder/render/TGRenderer.h"
#include "core/encoder/stream/VideoStreamStrategy.h"

#include <memory>

namespace vx::nazo::vx3::device {

// Released in reverse order: the strategy (and with it the block writer) outlives the renderer,
// whose mappers write through that block writer.
struct HeadEncoderSetup {
    std::unique_ptr<encoder::VideoStreamStrategy> videoStreamStrategy;
    std::unique_ptr<encoder::TGRenderer> tileRenderer;
    std::unique_ptr<encoder::IQualityPolicy> qualityPolicy;
};

} // namespace vx::nazo::vx3::device
