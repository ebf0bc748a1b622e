/*
 * Computes the Coordinated Video Timing of a size and rate and turns it into a timing. The
 * calculation works in doubles: it rounds the width to character cells, picks the sync height from
 * the aspect ratio, estimates the line period, derives the blanking from it and then rounds the
 * clock down. A trace object can write out the quantities on the way. The results are saturated to
 * 32-bit edges, from which the builder forms the two axes; it finally compares the achieved rate
 * with the requested one, since the rounding can lower it.
 */
#include "core/monitor/timing/CvtCalculator.h"

#include "core/monitor/timing/VideoTiming.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vx::sys {
namespace {

// Holds a stream that it does not own; with a null stream its methods return at once, so the
// calculation can call them unconditionally.
class Trace {
public:
    explicit Trace(std::ostream* stream) : stream_(stream) {}

    void value(int step, const char* label, double number) const {
        if (!stream_)
            return;
        // snprintf cuts the text at the buffer size, which matters because a huge double printed
        // with %f can need over 300 characters.
        char line[128];
        std::snprintf(line, sizeof line, "%2d: %-27s: %15f\n", step, label, number);
        *stream_ << line;
    }

    void aspect(const char* text, double syncWidth) const {
        if (!stream_)
            return;
        char line[128];
        std::snprintf(line, sizeof line, " 2.5: [ASPECT_RATIO]           : %10s\n", text);
        *stream_ << line;
        std::snprintf(line, sizeof line, " 2.5: [V SYNC]                 : %15f\n", syncWidth);
        *stream_ << line;
    }

private:
    std::ostream* stream_;
};

// Rounds a horizontal size down to the character cell of 8 pixels.
double cellRound(double pixels) {
    // For example, 1366 becomes 170 cells, which is 1360 pixels.
    return std::floor(pixels * 0.125) * 8;
}

// Truncation toward zero as a plain conversion does it, but defined for every input: sizes and
// rates come from settings texts, so the doubles may be out of range or not a number.
std::int32_t truncate(double value) {
    // A NaN fails each comparison below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // The two limits catch infinities as well, so the cast at the end sees values within the
    // 32-bit range.
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// Differences of saturated positions, kept defined; their low 16 bits are what a timing stores.
std::int64_t difference(std::int32_t a, std::int32_t b) {
    // Widening one operand first keeps the subtraction from overflowing when the edges sit at
    // opposite ends of the range.
    return static_cast<std::int64_t>(a) - b;
}

} // namespace

CvtResult cvtCalculate(std::int32_t width, std::int32_t height, double rate,
                       std::int32_t interlaced, std::int32_t reducedBlanking, std::int32_t margins,
                       std::ostream* traceStream) {
    const Trace trace(traceStream);
    const double v = height;

    trace.value(1, "[V FIELD RATE RQD]", rate);
    const double hPixelsRnd = cellRound(width);
    trace.value(2, "[H PIXELS RND]", hPixelsRnd);

    const char* aspectText = "Custom";
    double vSyncWidth = 10;
    // Both sides are rounded to cells, so near sizes still match: for 1366x768 the width gives
    // 1360, and 768 * 16 / 9 = 1365.3 gives 1360 too, hence 16:9 and 5 sync lines. The first match
    // wins.
    if (hPixelsRnd == cellRound(v * 4 / 3)) {
        aspectText = "4:3";
        vSyncWidth = 4;
    } else if (hPixelsRnd == cellRound(v * 16 / 9)) {
        aspectText = "16:9";
        vSyncWidth = 5;
    } else if (hPixelsRnd == cellRound(v * 16 / 10)) {
        aspectText = "16:10";
        vSyncWidth = 6;
    } else if (hPixelsRnd == cellRound(v * 5 * 0.25)) {
        aspectText = "5:4";
        vSyncWidth = 7;
    } else if (hPixelsRnd == cellRound(v * 15 / 9)) {
        aspectText = "15:9";
        vSyncWidth = 7;
    }
    trace.aspect(aspectText, vSyncWidth);

    // A margin is 1.8 percent of the picture on each side, which is why it is added twice to the
    // active pixels.
    const double hMargin = margins ? cellRound(hPixelsRnd * 1.8 / 100) : 0;
    trace.value(3, "[LEFT MARGIN (PIXELS)]", hMargin);
    trace.value(3, "[RIGHT MARGIN (PIXELS)]", hMargin);
    const double totalActivePixels = hPixelsRnd + 2 * hMargin;
    trace.value(4, "[TOTAL ACTIVE PIXELS]", totalActivePixels);
    // An interlaced picture is computed per field, with half the lines; the odd half line comes in
    // through interlace below.
    const double vLinesRnd = interlaced ? std::floor(v * 0.5) : std::floor(v);
    trace.value(5, "[V LINES RND]", vLinesRnd);
    const double vMargin = margins ? std::floor(vLinesRnd * 0.018) : 0;
    trace.value(6, "[TOP MARGIN (LINES)]", vMargin);
    trace.value(6, "[BOT MARGIN (LINES)]", vMargin);
    const double interlace = interlaced ? 0.5 : 0;
    trace.value(7, "[INTERLACE]", interlace);

    double totalVLines = 0;
    double totalPixels = 0;
    double actPixelFreq = 0;
    double hBlank = 0;
    int step = 0;
    if (reducedBlanking) {
        // The frame time less a vertical blank of at least 460 microseconds, spread over the
        // visible lines. For 1920x1080 at 60 Hz this is (16666.7 - 460) / 1080 = 15.006
        // microseconds.
        const double hPeriodEst = (1000000 / rate - 460) / (vLinesRnd + 2 * vMargin);
        trace.value(8, "[H PERIOD EST]", hPeriodEst);
        const double actualVbiLines = 460 / hPeriodEst;
        // Rounding down and adding one makes the blank last at least 460 microseconds: 30.65 lines
        // become 31.
        const double vbiLines = std::floor(actualVbiLines) + 1;
        trace.value(9, "[Actual VBI LINES]", actualVbiLines);
        trace.value(9, "[VBI LINES]", vbiLines);
        // The blank must also have room for the sync, 3 lines of front porch and 6 of back porch.
        const double minimumVbiLines = vSyncWidth + 3 + 6;
        const double actVbiLines = vbiLines > minimumVbiLines ? vbiLines : minimumVbiLines;
        trace.value(10, "[Minimum VBI Lines]", minimumVbiLines);
        trace.value(10, "[ACT VBI LINES]", actVbiLines);
        totalVLines = actVbiLines + vLinesRnd + 2 * vMargin + interlace;
        trace.value(11, "[TOTAL V LINES]", totalVLines);
        // Reduced blanking has a fixed horizontal blank of 160 pixels, whatever the width.
        totalPixels = totalActivePixels + 160;
        trace.value(12, "[TOTAL PIXELS]", totalPixels);
        const double pixelFreq = totalVLines * rate * totalPixels / 1000000;
        // The clock is rounded down to a quarter MHz. 1111 lines of 2080 pixels at 60 Hz need
        // 138.65 MHz and get 138.5.
        actPixelFreq = std::floor(pixelFreq * 4) * 0.25;
        trace.value(13, "[Non-rounded PIXEL FREQ]", pixelFreq);
        trace.value(13, "[ACT PIXEL FREQ]", actPixelFreq);
        hBlank = 160;
        step = 14;
    } else {
        // Here 550 microseconds are set aside for sync and back porch, and the 3 lines of front
        // porch count among the lines sharing the rest. 800x480 at 60 Hz gives 16116.7 / 483 =
        // 33.37 microseconds.
        const double hPeriodEst =
            (1 / rate - 0.00055) / (2 * vMargin + vLinesRnd + 3 + interlace) * 1000000;
        trace.value(8, "[H PERIOD EST]", hPeriodEst);
        const double actualVSyncBp = 550 / hPeriodEst;
        const double estimatedVSyncBp = std::floor(actualVSyncBp) + 1;
        // For 800x480, 550 / 33.37 = 16.48 becomes 17 lines, more than the minimum of 7 + 3, so
        // the total is 480 + 17 + 3 = 500.
        const double vSyncBp =
            estimatedVSyncBp > vSyncWidth + 3 ? estimatedVSyncBp : vSyncWidth + 3;
        trace.value(9, "[Actual V_SYNC_BP]", actualVSyncBp);
        trace.value(9, "[Estimated V_SYNC_BP]", estimatedVSyncBp);
        trace.value(9, "[V_SYNC_BP]", vSyncBp);
        trace.value(10, "[Back porch]", vSyncBp - vSyncWidth);
        totalVLines = 2 * vMargin + vLinesRnd + vSyncBp + interlace + 3;
        trace.value(11, "[TOTAL V LINES]", totalVLines);
        double dutyCycle = 30 - hPeriodEst * 300 / 1000;
        // The blanking share of a line falls as lines get longer in time and is held at 20 percent
        // or more.
        if (dutyCycle < 20)
            dutyCycle = 20;
        trace.value(12, "[IDEAL DUTY CYCLE]", dutyCycle);
        // Rounding down to 16 pixels keeps half the blank, the back porch, a multiple of 8. For
        // 800 pixels, 20 percent means 200, which becomes 192.
        hBlank = std::floor(dutyCycle * totalActivePixels / (100 - dutyCycle) * 0.0625) * 16;
        trace.value(13, "[H BLANK]", hBlank);
        totalPixels = totalActivePixels + hBlank;
        trace.value(14, "[TOTAL PIXELS]", totalPixels);
        const double pixelFreq = totalPixels / hPeriodEst;
        actPixelFreq = std::floor(pixelFreq * 4) * 0.25;
        trace.value(15, "[Non-rounded PIXEL FREQ]", pixelFreq);
        trace.value(15, "[ACT PIXEL FREQ]", actPixelFreq);
        step = 16;
    }

    // Line and field rates are worked out again from the rounded clock, so they can fall below the
    // request: 29.5 MHz over 992 x 500 gives 59.48 Hz, not 60.
    const double actHFreq = actPixelFreq * 1000 / totalPixels;
    trace.value(step, "[ACT H FREQ]", actHFreq);
    const double actFieldRate = actHFreq * 1000 / totalVLines;
    trace.value(step + 1, "[ACT FIELD RATE]", actFieldRate);
    const double actFrameRate = interlaced ? actFieldRate / 2 : actFieldRate;
    trace.value(step + 2, "[ACT FRAME RATE]", actFrameRate);

    const double hBackPorch = hBlank * 0.5;
    trace.value(20, "[H BACK PORCH]", hBackPorch);
    // Outside reduced blanking the sync takes 8 percent of the line, rounded down to cells: 992
    // gives 72. The front porch is then the rest of the blank, 192 - 96 - 72 = 24.
    const double hSyncRnd = reducedBlanking ? 32 : std::floor(totalPixels * 0.08 * 0.125) * 8;
    trace.value(21, "[H SYNC RND]", hSyncRnd);
    const double hFrontPorch = hBlank - hBackPorch - hSyncRnd;
    trace.value(22, "[H FRONT PORCH]", hFrontPorch);
    trace.value(23, "[V FRONT PORCH]", 3);

    CvtResult result;
    result.hActive = truncate(hPixelsRnd);
    result.hSyncStart = truncate(hFrontPorch + hPixelsRnd);
    result.hSyncEnd = truncate(hFrontPorch + hPixelsRnd + hSyncRnd);
    result.hTotal = truncate(totalPixels);
    result.vActive = height;
    result.vSyncStart = truncate(v + 3);
    result.vSyncEnd = truncate(v + 3 + vSyncWidth);
    // Puts the blanking lines on top of the full height, because an interlaced vLinesRnd covers
    // one field. The cut drops the half line.
    result.vTotal = truncate(totalVLines - vLinesRnd + v);
    result.pixelClockMHz = actPixelFreq;
    result.hFrequency = actHFreq;
    result.requestedRate = rate;
    result.fieldRate = actFieldRate;
    result.reducedBlanking = reducedBlanking;
    result.interlaced = interlaced;
    return result;
}

bool cvtTiming(std::int32_t width, std::int32_t height, double rate, std::int32_t interlaced,
               std::int32_t reducedBlanking, std::int32_t margins, CvtResult* out) {
    if (!out)
        return false;
    *out = cvtCalculate(width, height, rate, interlaced, reducedBlanking, margins, nullptr);
    return true;
}

namespace {

// One axis of a timing from the calculator's edges along it: active, sync start, sync end, total.
VideoTiming::Axis cvtAxis(std::int32_t active, std::int32_t syncStart, std::int32_t syncEnd,
                          std::int32_t total, std::uint8_t syncNegative) {
    VideoTiming::Axis axis;
    axis.total = static_cast<std::uint16_t>(total);
    axis.active = static_cast<std::uint16_t>(active);
    axis.border = 0;
    axis.syncWidth = static_cast<std::uint16_t>(difference(syncEnd, syncStart));
    axis.backPorch = static_cast<std::uint16_t>(difference(total, syncEnd));
    axis.frontPorch = static_cast<std::int16_t>(difference(syncStart, active));
    axis.syncNegative = syncNegative;
    return axis;
}

} // namespace

bool buildCvtTiming(VideoTiming& target, const CvtRequest& request) {
    // Just the value 1 selects reduced blanking; any other number means the standard kind.
    const bool reduced = request.reducedBlanking == 1;
    CvtResult cvt;
    if (!cvtTiming(request.width, request.height, request.refresh, 0, reduced ? 1 : 0, 0, &cvt))
        return false;

    // The polarities tell the two kinds apart: reduced blanking has a positive horizontal and a
    // negative vertical sync, the standard kind the reverse.
    target.horizontal =
        cvtAxis(cvt.hActive, cvt.hSyncStart, cvt.hSyncEnd, cvt.hTotal, reduced ? 0 : 1);
    target.vertical =
        cvtAxis(cvt.vActive, cvt.vSyncStart, cvt.vSyncEnd, cvt.vTotal, reduced ? 1 : 0);

    const double clockKHz = cvt.pixelClockMHz * 1000;
    // A negative or NaN clock fails the comparison and becomes 0, and the upper bound keeps the
    // conversion within 32 bits.
    target.pixelClock =
        clockKHz > 0 ? static_cast<std::uint32_t>(std::fmin(clockKHz, 4294967295.0)) : 0;
    target.vic = 0;
    // The name carries the requested width, not the rounded one, so 1366x768 is named so although
    // 1360 pixels are active.
    target.name = std::to_string(request.width) + "x" + std::to_string(request.height) + " @ " +
                  std::to_string(request.refresh) + "Hz " + (reduced ? "RB" : "") + " CVT";
    return target.refreshRate() == request.refresh;
}

} // namespace vx::sys
