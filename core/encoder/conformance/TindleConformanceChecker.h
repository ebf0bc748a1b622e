#pragma once
// Measures every finished frame of a frame-store head against the chip's limits: bytes per tile,
// per stripe (one row of tiles) and per frame. A frame with a missing tile, a tile or a stripe
// over its limit, or one that was not finished cannot be shown; the frame limit only steers the
// quality of the next frames. Called on the head's rendering thread only.

#include "core/encoder/conformance/PublishedAverage.h"
#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

struct TileGridSize {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
};

class TindleConformanceChecker final : public sys::Logger::Logged,
                                       public sys::instrumentation::Instrumented {
public:
    static constexpr std::uint32_t kTileLimit = 2027;
    static constexpr std::uint32_t kStripeLimit = 46080;

    // The frame limit is the size of one half of the frame store.
    explicit TindleConformanceChecker(std::uint32_t frameLimit);

    // `sizes` are the frame's stored regions in store-key order, the first `start` of them the
    // frame's keyless data (tables and other per-frame blocks), the rest its tiles.
    void check(const TileGridSize& grid, const std::vector<std::uint32_t>& sizes, std::size_t start,
               bool aborted);
    const ConformanceResult& result() const { return result_; }

private:
    // The tests' view of its state.
    friend struct TindleConformanceCheckerTestAccess;

    sys::instrumentation::Counter32 frameLimit_;
    sys::instrumentation::Counter32 stripeLimit_;
    sys::instrumentation::Counter32 tileLimit_;
    sys::instrumentation::Counter32 frameOverruns_;
    sys::instrumentation::Counter32 stripeOverruns_;
    sys::instrumentation::Counter32 tileOverruns_;
    sys::instrumentation::Counter32 frameSize_;
    sys::instrumentation::Counter32 stripeAvg_;
    sys::instrumentation::Counter32 tileAvg_;
    sys::instrumentation::Counter32 tilesChecked_;
    sys::instrumentation::Counter32 frameCount_;
    sys::instrumentation::Counter32 abortedFrames_;
    PublishedAverage<100> abortedPercent_;
    PublishedAverage<30> ifbUtilisation_;
    ConformanceResult result_;
};

} // namespace vx::nazo::vx3::encoder
