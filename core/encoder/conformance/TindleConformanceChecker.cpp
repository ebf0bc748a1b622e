/*
 * Adds up the stored sizes of a frame in one pass, tile by tile and stripe by stripe, and compares
 * them with limits held in published counters. The leading keyless sizes count towards the frame
 * total only. From the sums, check updates the counters and the result that result() hands out.
 * Each measured frame feeds the average of aborted frames, but only one without an overrun feeds
 * the average of frame utilisation.
 */
#include "core/encoder/conformance/TindleConformanceChecker.h"

#include <algorithm>
#include <cmath>

namespace vx::nazo::vx3::encoder {

TindleConformanceChecker::TindleConformanceChecker(std::uint32_t frameLimit)
    : Identity("TindleConformanceChecker", {}, nullptr), Logged("TindleConformanceChecker"),
      frameLimit_(this, "frame limit", frameLimit),
      stripeLimit_(this, "stripe limit", kStripeLimit), tileLimit_(this, "t limit", kTileLimit),
      frameOverruns_(this, "frame overruns", 0), stripeOverruns_(this, "stripe overruns", 0),
      tileOverruns_(this, "t overruns", 0), frameSize_(this, "frame size", 0),
      stripeAvg_(this, "stripe avg", 0), tileAvg_(this, "t avg", 0), tilesChecked_(this, "ts", 0),
      frameCount_(this, "frame count", 0), abortedFrames_(this, "aborted frame count", 0),
      abortedPercent_(this, "aborted frame (percent)"), ifbUtilisation_(this, "ifb utilisation") {}

void TindleConformanceChecker::check(const TileGridSize& grid,
                                     const std::vector<std::uint32_t>& sizes, std::size_t start,
                                     bool aborted) {
    // This return changes the overrun flag alone: the utilisations keep the last measured frame's
    // values and the frame is not counted. Past it there is at least one tile and one stripe,
    // which the divisions below need.
    if (sizes.size() <= start) {
        // Nothing of the frame reached the store: it cannot be shown, and there is nothing to
        // measure.
        result_.overrun = true;
        VX_LOG(sys::Logger::Debug) << "a frame without stored tiles";
        return;
    }
    // The limits are read back from the published values, which a monitor may change.
    const std::uint32_t frameLimit = frameLimit_.get();
    const std::uint32_t stripeLimit = stripeLimit_.get();
    const std::uint32_t tileLimit = tileLimit_.get();
    // With a step of 0 columns the stripe loop below would never advance.
    const std::size_t perStripe = std::max<std::size_t>(grid.columns, 1);
    const auto tiles = static_cast<std::uint32_t>(sizes.size() - start);
    // Rounds up so that a short last stripe counts: 100 tiles at 30 per stripe give 129 / 30 = 4.
    const auto stripes = static_cast<std::uint32_t>((tiles + perStripe - 1) / perStripe);

    std::uint32_t total = 0;
    for (std::size_t i = 0; i < start; ++i)
        total += sizes[i];
    std::uint32_t largestTile = 0;
    std::uint32_t largestStripe = 0;
    bool tileOver = false;
    bool stripeOver = false;
    for (std::size_t first = start; first < sizes.size(); first += perStripe) {
        const std::size_t end = std::min(sizes.size(), first + perStripe);
        std::uint32_t stripe = 0;
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t v = sizes[i];
            tilesChecked_ += 1;
            stripe += v;
            total += v;
            largestTile = std::max(largestTile, v);
            // A size equal to the limit passes: with the initial tile limit, 2027 is accepted and
            // 2028 is an overrun.
            if (v > tileLimit) {
                tileOverruns_ += 1;
                tileOver = true;
            }
        }
        largestStripe = std::max(largestStripe, stripe);
        if (stripe > stripeLimit) {
            stripeOverruns_ += 1;
            stripeOver = true;
        }
    }
    if (total > frameLimit)
        frameOverruns_ += 1;
    // The total includes the keyless data, so both averages spread it over the tiles and stripes.
    tileAvg_ = total / tiles;
    stripeAvg_ = total / stripes;
    frameSize_ = total;

    const std::uint64_t expected = std::uint64_t{grid.columns} * grid.rows;
    // A monitor may set a limit to 0; it then counts as 1 byte, so no share is infinite.
    const auto share = [](std::uint32_t used, std::uint32_t limit) {
        return static_cast<float>(used) / static_cast<float>(std::max(limit, 1u));
    };
    float frameUtilisation = share(total, frameLimit);
    // Scales a partial frame up to the full grid: 50 of 100 tiles filling 0.4 of the limit are
    // reported as 0.8.
    if (tiles < expected)
        frameUtilisation *= static_cast<float>(expected) / static_cast<float>(tiles);
    result_.frameUtilisation = frameUtilisation;
    result_.tileUtilisation = share(largestTile, tileLimit);
    result_.stripeUtilisation = share(largestStripe, stripeLimit);
    // The test for inequality also catches more tiles than the grid holds.
    result_.overrun = aborted || tiles != expected || tileOver || stripeOver;

    if (result_.overrun) {
        abortedFrames_ += 1;
        // Samples of 100 and 0 make the mean a percentage: 5 aborted frames in a window of 100
        // give 500 / 100 = 5.
        abortedPercent_.add(100);
    } else {
        abortedPercent_.add(0);
        // Far over the limit the per-cent figure saturates rather than wrapping.
        const double percent = std::min(std::trunc(double{frameUtilisation} * 100), 4294967295.0);
        ifbUtilisation_.add(static_cast<std::uint32_t>(percent));
    }
    frameCount_ += 1;
}

} // namespace vx::nazo::vx3::encoder
