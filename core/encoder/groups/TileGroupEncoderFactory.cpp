/*
 * Turns a kind number into a tile-group encoder assembled from the factory's members and the given
 * tile encoder factory. Kinds 1 and 2 build row coders that pass through a local helper, which may
 * put the parallel encoder around them; kinds 0 and 3 are returned as built.
 */
#include "core/encoder/groups/TileGroupEncoderFactory.h"

#include "core/encoder/coders/DmaTileGroupEncoder.h"
#include "core/encoder/coders/RctTileCoder.h"
#include "core/encoder/coders/RgbTileCoder.h"
#include "core/encoder/parallel/PplTGE.h"
#include "core/encoder/threaded/ThreadedTileGroupEncoder.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/encoder/transform/PlaneTransform.h"
#include "core/encoder/transform/TileToSkipTransformer.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

std::unique_ptr<TileGroupEncoder>
TileGroupEncoderFactory::createTileGroupEncoder(int kind, const TileEncoderFactory& tiles) const {
    auto wrap =
        [&](std::unique_ptr<RowTileGroupEncoder> coder) -> std::unique_ptr<TileGroupEncoder> {
        // A null configuration counts as boost off, and the pointer is tested before it is used.
        // The parallel encoder takes ownership of the coder it wraps.
        if (variant != 1 && configuration && configuration->performanceBoost())
            return std::make_unique<PplTGE>(std::move(coder), tiles, configuration);
        return coder;
    };
    switch (kind) {
    case 0:
        if (blockWriter == nullptr)
            throw std::invalid_argument("the DMA encoder needs the head's block writer");
        return std::make_unique<DmaTileGroupEncoder>(*blockWriter);
    case 1:
        return wrap(std::make_unique<RctTileCoder>(profile, tiles.create(0, 0),
                                                   PlaneTransformFactory(makeThirdPassReduction),
                                                   encoderstats::createStatsGatherer()));
    case 2:
        return wrap(std::make_unique<RgbTileCoder>(profile, tiles.create(0, 0),
                                                   RgbKernelChooser(chooseRgbTransform),
                                                   encoderstats::createStatsGatherer()));
    case 3:
        // Both factories are raw pointers dereferenced below, so they are checked before anything
        // is built.
        if (externalEncoderFactory == nullptr || senderFactory == nullptr)
            throw std::invalid_argument("encoder kind 3 needs its external encoder and sender");
        return std::make_unique<ThreadedTileGroupEncoder>(profile, tiles.create(0, 1),
                                                          *externalEncoderFactory, *senderFactory,
                                                          encoderstats::createStatsGatherer());
    default:
        // An unknown kind raises no exception, unlike a missing member, so callers must test the
        // result for null.
        return nullptr;
    }
}

} // namespace vx::nazo::vx3::encoder
