#pragma once
// Builds a head's tile-group encoder by kind, and decides once, at creation, whether a tile
// coder runs on a task pool.

#include "core/encoder/groups/TileGroupEncoder.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriter;
class ExternalEncoderFactory;
class IEncoderConfiguration;
class Profile;
class ThreadedTGSenderFactory;
class TileEncoderFactory;

struct TileGroupEncoderFactory {
    std::int32_t variant = 0; // 0 Pexa, 1 Tindle, 2 Korren
    std::shared_ptr<Profile> profile;
    BlockWriter* blockWriter = nullptr;
    std::shared_ptr<IEncoderConfiguration> configuration;
    const ExternalEncoderFactory* externalEncoderFactory = nullptr;
    const ThreadedTGSenderFactory* senderFactory = nullptr;

    // kind 0 the uncompressed DMA encoder, 1 the planar RCT coder, 2 the RGB coder, 3 the
    // encoder around the external one; null for another kind. Tindle heads never get the task
    // pool; the others get it for kinds 1 and 2 while "PerformanceBoost" is on. Throws
    // std::invalid_argument when a member the kind needs is missing.
    std::unique_ptr<TileGroupEncoder> createTileGroupEncoder(int kind,
                                                             const TileEncoderFactory& tiles) const;
};

} // namespace vx::nazo::vx3::encoder
