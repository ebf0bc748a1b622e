/*
 * Forwards every call to two processors, the primary first, and gives the caller the primary's
 * answer. Both must see the same surfaces, sizes and statistics in the same order, or their
 * answers could no longer be compared. A disagreement is logged as a warning and changes nothing
 * for the caller.
 */
#include "core/entry/gpu/SelfVerifyingPixelProcessor.h"

#include "core/entry/gpu/PixelProcessorBase.h"

#include <algorithm>
#include <sstream>

namespace vx::tk::gpu {

// A comma follows each index, the last one included: {1, 2} against {1, 3} gives "1,2," under the
// first heading and "1,3," under the second.
std::string tileListDump(const TileList& primary, const TileList& verifier) {
    std::ostringstream text;
    text << "PixelProcessor vector (" << primary.size() << "):\n";
    for (const std::uint32_t index : primary)
        text << index << ",";
    text << "\nVerifier vector (" << verifier.size() << "):\n";
    for (const std::uint32_t index : verifier)
        text << index << ",";
    return text.str();
}

SelfVerifyingPixelProcessor::SelfVerifyingPixelProcessor(std::unique_ptr<PixelProcessor> primary,
                                                         std::unique_ptr<PixelProcessor> verifier,
                                                         std::uint32_t display)
    : sys::Logger::Logged("SelfVerifyingPixelProcessor", displayContext(display)),
      primary_(std::move(primary)), verifier_(std::move(verifier)) {}

// The verifier compares whatever the primary answered, so that its own record of earlier frames
// stays in step.
std::uint32_t SelfVerifyingPixelProcessor::compare(SurfaceHandle surface, bool option) {
    const std::uint32_t primary = primary_->compare(surface, option);
    const std::uint32_t verifier = verifier_->compare(surface, option);
    if (primary != verifier)
        VX_LOG(sys::Logger::Warn) << "compare answers differ: " << primary << " and verifier "
                                  << verifier;
    return primary;
}

// The verifier's result is dropped without a log line; the primary's alone decides.
bool SelfVerifyingPixelProcessor::configure(std::uint32_t width, std::uint32_t height,
                                            std::int32_t unused) {
    const bool primary = primary_->configure(width, height, unused);
    verifier_->configure(width, height, unused);
    return primary;
}

void SelfVerifyingPixelProcessor::report(const PixelStatistics& statistics) {
    primary_->report(statistics);
    verifier_->report(statistics);
}

TileList SelfVerifyingPixelProcessor::changedTiles() {
    TileList primary = primary_->changedTiles();
    const TileList verifier = verifier_->changedTiles();
    // Lengths are compared first because std::mismatch below reads as many verifier entries as the
    // primary has, and would run past a shorter list.
    if (primary.size() != verifier.size()) {
        VX_LOG(sys::Logger::Warn) << "tile lists differ in length: " << primary.size() << " and "
                                  << verifier.size();
        VX_LOG(sys::Logger::Warn) << tileListDump(primary, verifier);
    } else {
        const auto differ = std::mismatch(primary.begin(), primary.end(), verifier.begin());
        if (differ.first != primary.end()) {
            // The position is an offset into the list, not a tile index: {1, 2} against {1, 3}
            // differ at position 1.
            VX_LOG(sys::Logger::Warn)
                << "tile lists differ at position " << (differ.first - primary.begin());
            VX_LOG(sys::Logger::Warn) << tileListDump(primary, verifier);
        }
    }
    return primary;
}

} // namespace vx::tk::gpu
