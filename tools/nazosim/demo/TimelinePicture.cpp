/*
 * Turns a timeline of frame rates and latencies into an RGB picture in memory and writes it as a
 * PNG. Each display gets a band of two plots, rate above and latency below, with one column per
 * time slice; the bands share both scales and the time axis, so displays can be compared by eye.
 * writeTimelinePicture turns away a timeline without displays, then has timelinePicture paint on a
 * Canvas. Painting has no blending: a later fill replaces an earlier one, so the order of the
 * fills decides what stays visible.
 */
#include "tools/nazosim/demo/TimelinePicture.h"

#include "tools/nazosim/demo/ContactSheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace vx::nazosim {

namespace timeline_picture {

using Colour = std::array<std::uint8_t, 3>;
constexpr Colour Background = {40, 40, 40};
constexpr Colour Plot = {16, 16, 16};
constexpr Colour Guide = {90, 90, 90};
constexpr Colour Rate = {80, 160, 255};
constexpr Colour Worst = {230, 130, 30};
constexpr Colour Median = {250, 230, 60};
// The same red as Unplug; the two are told apart by shape, a short cap on one column against a
// line down the whole band.
constexpr Colour Past = {255, 40, 40};
constexpr Colour Unplug = {255, 40, 40};
constexpr Colour Replug = {40, 220, 80};
constexpr Colour Away = {60, 24, 24};

class Canvas {
public:
    Canvas(int width, int height) {
        picture_.width = width;
        picture_.height = height;
        // Three bytes per pixel, row by row from the top; the cast comes first so that the product
        // is not computed in int.
        picture_.rgb.resize(static_cast<std::size_t>(width) * height * 3);
        fill(0, 0, width, height, Background);
    }

    // The box [left, right) x [top, bottom), cut to the picture.
    void fill(int left, int top, int right, int bottom, const Colour& colour) {
        // After the cut a box wholly outside the picture, or one with its edges reversed, leaves
        // an empty loop and paints nothing.
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, picture_.width);
        bottom = std::min(bottom, picture_.height);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                std::copy(colour.begin(), colour.end(),
                          picture_.rgb.begin() +
                              static_cast<std::ptrdiff_t>(
                                  (static_cast<std::size_t>(y) * picture_.width + x) * 3));
    }

    // Moves the pixels out, so it must be the last call: a fill afterwards would still go by the
    // old width and height.
    host::ShownPicture take() { return std::move(picture_); }

private:
    host::ShownPicture picture_;
};

// The height in pixels of a value on a plot whose top is `scale`, at most the plot's.
int heightOf(double value, double scale) {
    if (value <= 0 || scale <= 0)
        return 0;
    // At least one pixel, so that a tiny value still differs from none.
    return std::clamp(static_cast<int>(std::lround(value / scale * PlotHeight)), 1, PlotHeight);
}

} // namespace timeline_picture

// Rounds the worst latency of all displays up to a fixed step: 130 ms gives 200, exactly 100 gives
// 100, no slices give 50. Anything above 5000 stays at 5000.
double latencyScaleMs(const host::Timeline& timeline) {
    double worst = 0;
    for (const host::DisplayTimeline& display : timeline.displays)
        for (const host::TimelineSlice& slice : display.slices)
            worst = std::max(worst, slice.worstLatencyMs);
    constexpr double Scales[] = {50, 100, 200, 500, 1000, 2000, 5000};
    for (const double scale : Scales)
        if (worst <= scale)
            return scale;
    return Scales[std::size(Scales) - 1];
}

host::ShownPicture timelinePicture(const host::Timeline& timeline, int framesPerSecondAsked) {
    using namespace timeline_picture;
    // Starts at 1 so that the division below holds when no display has a slice.
    std::size_t slices = 1;
    for (const host::DisplayTimeline& display : timeline.displays)
        slices = std::max(slices, display.slices.size());
    // Many slices widen the picture rather than shrink a column below LeastSliceWidth; the plot's
    // width is then recomputed as a whole number of columns.
    const int sliceWidth = std::max(LeastSliceWidth, PlotWidth / static_cast<int>(slices));
    const int plotWidth = sliceWidth * static_cast<int>(slices);
    const int bandHeight = 2 * PlotHeight + Margin;
    const auto displays = static_cast<int>(std::max<std::size_t>(timeline.displays.size(), 1));
    Canvas canvas(plotWidth + 2 * Margin, Margin + displays * (bandHeight + 2 * Margin));
    // A quarter of headroom above the rate asked: 60 gives a scale of 75, which puts the guide at
    // four fifths of the plot.
    const double rateScale = std::max(1, framesPerSecondAsked) * 1.25;
    const double latencyScale = latencyScaleMs(timeline);
    // Uses the columns' own scale so that marks line up with slices: 2.5 s with half-second slices
    // and 4-pixel columns falls 20 pixels right of the margin.
    const auto xOf = [&](double seconds) {
        return Margin + static_cast<int>(std::lround(seconds / timeline.sliceSeconds * sliceWidth));
    };

    int top = Margin;
    for (const host::DisplayTimeline& display : timeline.displays) {
        const int rateBottom = top + PlotHeight;
        const int latencyTop = rateBottom + Margin;
        const int latencyBottom = latencyTop + PlotHeight;
        canvas.fill(Margin, top, Margin + plotWidth, rateBottom, Plot);
        canvas.fill(Margin, latencyTop, Margin + plotWidth, latencyBottom, Plot);
        // While the adapters were away.
        for (std::size_t i = 0; i < timeline.unplugs.size() && i < timeline.replugs.size(); ++i)
            for (const int plotTop : {top, latencyTop})
                canvas.fill(xOf(timeline.unplugs[i]), plotTop, xOf(timeline.replugs[i]),
                            plotTop + PlotHeight, Away);
        const int askedAt = rateBottom - heightOf(framesPerSecondAsked, rateScale);
        canvas.fill(Margin, askedAt, Margin + plotWidth, askedAt + 1, Guide);
        // One and two frame times at 60 Hz, about 16.7 and 33.3 ms.
        for (const double slot : {1000.0 / 60, 2000.0 / 60}) {
            const int at = latencyBottom - heightOf(slot, latencyScale);
            canvas.fill(Margin, at, Margin + plotWidth, at + 1, Guide);
        }
        for (std::size_t i = 0; i < display.slices.size(); ++i) {
            const host::TimelineSlice& slice = display.slices[i];
            const int left = Margin + static_cast<int>(i) * sliceWidth;
            // One pixel between columns where there is room, so that each slice reads alone.
            const int right = left + std::max(1, sliceWidth - (sliceWidth > 2 ? 1 : 0));
            canvas.fill(left, rateBottom - heightOf(slice.framesPerSecond, rateScale), right,
                        rateBottom, Rate);
            // Without frames there is no latency to draw; the rate column above is already done.
            if (slice.frames == 0)
                continue;
            const int worst = heightOf(slice.worstLatencyMs, latencyScale);
            // Worst goes first and the median over its foot, so the part still showing is the gap
            // between them.
            canvas.fill(left, latencyBottom - worst, right, latencyBottom, Worst);
            canvas.fill(left, latencyBottom - heightOf(slice.medianLatencyMs, latencyScale), right,
                        latencyBottom, Median);
            // Possible only beyond the largest scale, where the column is cut at the plot's top
            // and would otherwise read as exactly 5000 ms.
            if (slice.worstLatencyMs > latencyScale)
                canvas.fill(left, latencyTop, right, latencyTop + 3, Past);
        }
        // Drawn last so that no column hides them. An unplug without a matching replug has no
        // shaded stretch but still gets its line here.
        for (const auto& [moments, colour] :
             {std::pair{&timeline.unplugs, Unplug}, std::pair{&timeline.replugs, Replug}})
            for (const double at : *moments)
                canvas.fill(xOf(at), top, xOf(at) + 1, latencyBottom, colour);
        top += bandHeight + 2 * Margin;
    }
    return canvas.take();
}

bool writeTimelinePicture(const host::Timeline& timeline, int framesPerSecondAsked,
                          const std::string& folder, std::vector<std::string>& written,
                          std::string& error) {
    if (timeline.displays.empty()) {
        error = "no display showed a frame: there is no timeline to draw";
        return false;
    }
    const std::string path = folder + "/timeline.png";
    if (!writeShownPicture(timelinePicture(timeline, framesPerSecondAsked), path, error))
        return false;
    // Listed only once the write has succeeded, so a failure leaves the list as it was.
    written.push_back(path);
    return true;
}

} // namespace vx::nazosim
