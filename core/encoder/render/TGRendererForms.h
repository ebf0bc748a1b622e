#pragma once
// The three forms of a head's tile-group renderer, by the number of tile-group encoders behind
// it. Each mapper (with the encoder it owns) is owned by the renderer from now on.

#include "core/encoder/render/TGRenderer.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class TileGroupSink;

// Every frame through one encoder, whatever the sources.
std::unique_ptr<TGRenderer> createTGRenderer(std::shared_ptr<Profile> profile,
                                             std::unique_ptr<TileGroupSink> encoder,
                                             std::unique_ptr<TileSplitter> healing,
                                             std::int32_t healFrames,
                                             std::unique_ptr<EmptyRenderPolicy> policy);

// The single-source encoder while the frame is one directly readable source, the multi-source
// encoder otherwise.
std::unique_ptr<TGRenderer>
createTGRenderer(std::shared_ptr<Profile> profile, std::unique_ptr<TileGroupSink> multiSource,
                 std::unique_ptr<TileGroupSink> singleSource, std::unique_ptr<TileSplitter> healing,
                 std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy);

// Every frame through the preferred encoder; the other two are only kept configured.
std::unique_ptr<TGRenderer>
createTGRenderer(std::shared_ptr<Profile> profile, std::unique_ptr<TileGroupSink> multiSource,
                 std::unique_ptr<TileGroupSink> singleSource,
                 std::unique_ptr<TileGroupSink> preferred, std::unique_ptr<TileSplitter> healing,
                 std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy);

} // namespace vx::nazo::vx3::encoder
