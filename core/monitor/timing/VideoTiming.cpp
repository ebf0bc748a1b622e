/*
 * Makes, checks, compares and prints video timings. A timing comes from the built-in tables, from
 * a CVT calculation or from reported values, and the factories start from a cleared timing so that
 * a failed lookup leaves one that isValid rejects. Clocks are in kHz throughout. The rounded
 * refresh rate of refreshRateOf is what table matching, display modes and sorting use, while texts
 * show the exact rate. Sorting and duplicate removal at the end rely on the comparison operators
 * defined before them.
 */
#include "core/monitor/timing/VideoTiming.h"

#include "core/monitor/timing/CvtCalculator.h"
#include "core/monitor/timing/StandardTimingTable.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace vx::sys {
namespace {

// Narrow timings (total below 896 pixels: VGA-era and standard-definition television) round up
// from a fraction of .82, so that 59.94 Hz counts as 60; wider ones round to the nearest rate.
// The constant is the double two units in the last place above the double nearest to 0.18.
constexpr double narrowRounding = 0.18000000000000005;
constexpr std::uint16_t wideTotal = 896;

// The default constructor names a timing "Invalid video mode"; clearing it leaves the name empty,
// which is how the factories here return a failure.
VideoTiming clearedTiming() {
    VideoTiming timing;
    timing.clear();
    return timing;
}

} // namespace

std::int32_t refreshRateOf(std::uint32_t hTotal, std::uint32_t vTotal, std::uint32_t pixelClock) {
    const std::uint32_t scaled = pixelClock * 1000u;
    const std::uint32_t frame = hTotal * vTotal;
    if (scaled == 0 || frame == 0)
        return 0;
    const double rate = static_cast<double>(scaled) / static_cast<double>(frame);
    // The cast cuts off the fraction after the offset is added. 25175 kHz over 800 x 525 is 59.94,
    // plus 0.18 gives 60.12 and so 60; a narrow rate of 59.81 reaches only 59.99 and stays 59.
    return static_cast<std::int32_t>(rate + (hTotal >= wideTotal ? 0.5 : narrowRounding));
}

std::uint8_t videoTimingFlags(std::int32_t vic) {
    static constexpr std::int32_t fourByThree[] = {1,  2,  6,  8,  10, 12, 14, 17, 21, 23, 25, 27,
                                                   29, 35, 37, 42, 44, 48, 50, 52, 54, 56, 58};
    if (vic < 1 || vic > 59)
        return 0x08;
    // Listed codes add 0x10 to the common 0x08 and the other codes from 1 to 59 add 0x20; a code
    // outside that range has 0x08 alone.
    return std::find(std::begin(fourByThree), std::end(fourByThree), vic) != std::end(fourByThree)
               ? 0x18
               : 0x28;
}

// A negative front porch (sync starting inside the active area) only comes from reported values
// that do not fit together and is rejected as well.
bool VideoTiming::Axis::isValid() const {
    // Summed as int so that large 16-bit values cannot wrap into a fitting total. The border is
    // not part of the sum, so the parts may add up to less than the total but not to more. A zero
    // total fails the first comparison.
    const int sum = active + syncWidth + backPorch + frontPorch;
    return border < total && syncWidth < total && backPorch < total && frontPorch >= 0 &&
           frontPorch < total && sum <= total;
}

// Sync polarity takes no part, so axes that differ only there are equivalent in this order.
bool VideoTiming::Axis::operator<(const Axis& other) const {
    return std::tie(active, total, border, syncWidth, backPorch, frontPorch) <
           std::tie(other.active, other.total, other.border, other.syncWidth, other.backPorch,
                    other.frontPorch);
}

VideoTiming::VideoTiming() : name("Invalid video mode") {}

// The values of each axis go in by the member order of Axis, so reordering those members would
// silently mix up porches, sync and border.
VideoTiming::VideoTiming(std::string timingName, std::uint16_t hTotal, std::uint16_t hActive,
                         std::uint16_t hBorder, std::uint16_t hSyncWidth, std::uint16_t hBackPorch,
                         std::int16_t hFrontPorch, std::uint8_t hSyncNegative, std::uint16_t vTotal,
                         std::uint16_t vActive, std::uint16_t vBorder, std::uint16_t vSyncWidth,
                         std::uint16_t vBackPorch, std::int16_t vFrontPorch,
                         std::uint8_t vSyncNegative, std::uint32_t clock, std::uint8_t code)
    : horizontal{hTotal, hActive, hBorder, hSyncWidth, hBackPorch, hFrontPorch, hSyncNegative},
      vertical{vTotal, vActive, vBorder, vSyncWidth, vBackPorch, vFrontPorch, vSyncNegative},
      pixelClock(clock), vic(code), name(std::move(timingName)) {}

VideoTiming::VideoTiming(std::int32_t width, std::int32_t height, std::int32_t refresh) {
    clear();
    // Clearing again after a failure drops whatever the attempt may have left in the object.
    if (!forMode(*this, width, height, refresh))
        clear();
}

bool VideoTiming::forMode(VideoTiming& target, std::int32_t width, std::int32_t height,
                          std::int32_t refresh) {
    const auto w = static_cast<std::uint16_t>(width);
    const auto h = static_cast<std::uint16_t>(height);
    const auto r = static_cast<std::uint16_t>(refresh);
    // The table comes before the calculation, so a listed timing wins over a CVT one of the same
    // size and rate. Rates are compared rounded: a row at 59.94 Hz answers a request for 60. With
    // several matches the first row is taken.
    for (const VideoTiming& row : standardTimingList()) {
        if (row.horizontal.active == w && row.vertical.active == h && row.refreshRate() == r) {
            target = row;
            return true;
        }
    }
    return buildCvtTiming(target, {w, h, r, 0});
}

// Goes straight to the calculation without the table search of forMode, so the blanking choice of
// the request is kept.
VideoTiming VideoTiming::fromCvt(const CvtRequest& request) {
    VideoTiming timing = clearedTiming();
    if (!buildCvtTiming(timing, request))
        timing.clear();
    return timing;
}

// The reported values carry no front porch and no border, and the reported back porch includes the
// border. A table row with the same totals and clock supplies both missing values; without one the
// border is taken as zero and the front porch is the remainder.
VideoTiming VideoTiming::fromDetailed(std::uint16_t hTotal, std::uint16_t hActive,
                                      std::uint16_t hSyncWidth, std::uint16_t hBackPorch,
                                      std::uint8_t hSyncNegative, std::uint16_t vTotal,
                                      std::uint16_t vActive, std::uint16_t vSyncWidth,
                                      std::uint16_t vBackPorch, std::uint8_t vSyncNegative,
                                      std::uint32_t clock) {
    VideoTiming timing = clearedTiming();
    timing.horizontal = {hTotal, hActive, 0, hSyncWidth, hBackPorch, 0, hSyncNegative};
    timing.vertical = {vTotal, vActive, 0, vSyncWidth, vBackPorch, 0, vSyncNegative};
    timing.pixelClock = clock;

    const VideoTimings& table = standardTimingList();
    const auto row = std::find_if(table.begin(), table.end(), [&](const VideoTiming& entry) {
        return entry.horizontal.active != 0 && entry.horizontal.total == hTotal &&
               entry.vertical.total == vTotal && entry.pixelClock == clock;
    });
    if (row != table.end()) {
        timing.horizontal.border = row->horizontal.border;
        // The border moves out of the back porch so that it is not counted twice: a reported 48
        // with a border of 8 is stored as 40.
        timing.horizontal.backPorch =
            static_cast<std::uint16_t>(hBackPorch - row->horizontal.border);
        timing.horizontal.frontPorch = row->horizontal.frontPorch;
        timing.vertical.border = row->vertical.border;
        timing.vertical.backPorch = static_cast<std::uint16_t>(vBackPorch - row->vertical.border);
        timing.vertical.frontPorch = row->vertical.frontPorch;
    } else {
        // For a total of 2200, 1920 active, 44 sync and 148 back porch this leaves 88. Values that
        // exceed the total give a negative result, which Axis::isValid refuses.
        timing.horizontal.frontPorch =
            static_cast<std::int16_t>(hTotal - hActive - hSyncWidth - hBackPorch);
        timing.vertical.frontPorch =
            static_cast<std::int16_t>(vTotal - vActive - vSyncWidth - vBackPorch);
    }
    // Has to follow the axes and the clock, which the search compares; the code is still 0 here,
    // so the search does run.
    timing.vic = timing.standardId();
    timing.name = std::to_string(hActive) + "x" + std::to_string(vActive) + " @" +
                  std::to_string(refreshRateOf(hTotal, vTotal, clock)) + " from Nazo status";
    return timing;
}

VideoTiming VideoTiming::fromVic(std::int32_t code) {
    VideoTiming timing = clearedTiming();
    const auto& table = vicTimings();
    // lower_bound gives the first of several entries with the same code, which find does not
    // promise. For an absent code it stops at the next higher one, hence the key comparison below.
    const auto entry = table.lower_bound(code);
    if (entry != table.end() && entry->first == code) {
        timing = entry->second;
        // One row can be entered under two codes, so the code asked for replaces the one stored in
        // the row.
        timing.vic = static_cast<std::uint8_t>(code);
    }
    return timing;
}

VideoTiming VideoTiming::fromHdmiVic(std::int32_t hdmiVic, bool& found) {
    const auto& table = hdmiVicTimings();
    const auto entry = table.find(hdmiVic);
    // Tells an absent code from a listed one; the timing returned for an absent code is cleared.
    found = entry != table.end();
    return found ? entry->second : clearedTiming();
}

VideoTiming VideoTiming::standard(std::int32_t index) {
    return establishedTiming(index);
}

void VideoTiming::clear() {
    horizontal = {};
    vertical = {};
    pixelClock = 0;
    vic = 0;
    name.clear();
}

std::int32_t VideoTiming::refreshRate() const {
    return refreshRateOf(horizontal.total, vertical.total, pixelClock);
}

double VideoTiming::exactRefreshRate() const {
    if (pixelClock == 0 || horizontal.total == 0 || vertical.total == 0)
        return 0;
    return pixelClock * 1000.0 /
           (static_cast<double>(horizontal.total) * static_cast<double>(vertical.total));
}

std::int32_t VideoTiming::horizontalFrequency() const {
    if (horizontal.total == 0)
        return 0;
    // kHz divided by pixels per line gives lines in kHz, rounded to the nearest: 148500 / 2200 is
    // 67.5 and becomes 68.
    return static_cast<std::int32_t>(static_cast<double>(pixelClock) / horizontal.total + 0.5);
}

double VideoTiming::pixelClockMHz() const {
    return pixelClock / 1000.0;
}

std::int32_t VideoTiming::roundedPixelClock() const {
    // Rounds to the nearest 10 kHz, halves up: 148352 becomes 148350. standardId compares clocks
    // this way, so small differences in a reported clock do not hide a match.
    return static_cast<std::int32_t>((pixelClock + 5u) / 10u * 10u);
}

bool VideoTiming::withinSingleLinkClock() const {
    // The limit is 165 MHz inclusive.
    return pixelClock < 165001;
}

// Judged by the clock alone: both CVT variants are calculated for this size and rounded rate, and
// the nearer clock decides. A tie counts as standard blanking. Each call costs two calculations,
// also when it comes from shortText or the stream operator.
bool VideoTiming::isReducedBlanking() const {
    const std::int32_t refresh = refreshRate();
    VideoTiming reduced = clearedTiming();
    VideoTiming standardBlanking = clearedTiming();
    buildCvtTiming(reduced, {horizontal.active, vertical.active, refresh, 1});
    buildCvtTiming(standardBlanking, {horizontal.active, vertical.active, refresh, 0});
    const auto clock = static_cast<std::int64_t>(static_cast<std::int32_t>(pixelClock));
    const auto toReduced = std::llabs(static_cast<std::int32_t>(reduced.pixelClock) - clock);
    const auto toStandard =
        std::llabs(static_cast<std::int32_t>(standardBlanking.pixelClock) - clock);
    return toReduced < toStandard;
}

bool VideoTiming::isValid() const {
    // The clock has to exceed 10 MHz, which also refuses a cleared or default timing.
    return pixelClock > 10000 && horizontal.isValid() && vertical.isValid() && vic < 128;
}

std::uint8_t VideoTiming::standardId() const {
    if (vic != 0)
        return vic;
    const std::int32_t rounded = roundedPixelClock();
    // The map runs in ascending code order, so a timing entered under two codes gets the lower
    // one. Both axes have to be equal; only the clock is compared rounded.
    for (const auto& [code, entry] : vicTimings()) {
        if (entry.horizontal == horizontal && entry.vertical == vertical &&
            entry.roundedPixelClock() == rounded)
            return static_cast<std::uint8_t>(code);
    }
    return 0;
}

DisplayMode VideoTiming::toDisplayMode(std::int32_t bitsPerPixel) const {
    // The rate is the rounded one, so 1920 x 1080 at 59.94 Hz and at 60 Hz become the same mode.
    return {horizontal.active, vertical.active, bitsPerPixel, refreshRate()};
}

std::string VideoTiming::shortText() const {
    std::ostringstream text;
    // The stream's default six significant digits apply: 148352 kHz over 2200 x 1125 prints as
    // 59.9402.
    text << horizontal.active << "x" << vertical.active << "@" << exactRefreshRate();
    if (isReducedBlanking())
        text << " RB";
    return text.str();
}

bool VideoTiming::operator<(const VideoTiming& other) const {
    if (horizontal.active != other.horizontal.active)
        return horizontal.active < other.horizontal.active;
    if (vertical.active != other.vertical.active)
        return vertical.active < other.vertical.active;
    // Equality of the rounded rates is enough here, so a VIC timing at 59.94 Hz precedes one
    // without a code at 60 Hz although its clock is lower or higher. The code itself is not
    // compared.
    if (refreshRate() == other.refreshRate() && (vic != 0) != (other.vic != 0))
        return vic != 0;
    if (pixelClock != other.pixelClock)
        return pixelClock < other.pixelClock;
    if (!(horizontal == other.horizontal))
        return horizontal < other.horizontal;
    if (!(vertical == other.vertical))
        return vertical < other.vertical;
    return false;
}

std::ostream& operator<<(std::ostream& stream, const VideoTiming::Axis& axis) {
    // The front porch is printed as unsigned, so -1 shows as 65535.
    return stream << axis.total << " " << axis.active << " " << axis.border << " " << axis.syncWidth
                  << " " << axis.backPorch << " " << static_cast<std::uint16_t>(axis.frontPorch)
                  << (axis.syncNegative ? " NEG" : " POS");
}

std::ostream& operator<<(std::ostream& stream, const VideoTiming& timing) {
    // Unrounded, unlike horizontalFrequency, and guarded because a cleared timing has a zero
    // total.
    const double lineRate = timing.horizontal.total == 0
                                ? 0.0
                                : static_cast<double>(timing.pixelClock) / timing.horizontal.total;
    return stream << timing.horizontal << ", " << timing.vertical << ", " << timing.pixelClockMHz()
                  << "MHz"
                  << ", " << lineRate << "KHz"
                  << ", " << timing.exactRefreshRate() << "Hz"
                  << ", " << (timing.isReducedBlanking() ? "Reduced Blanking" : "Traditional");
}

namespace VideoTimingList {

void sortUnique(VideoTimings& list) {
    // The order is not transitive for every input (a VIC timing goes first only at equal rates,
    // otherwise the clock decides), so a merge sort, which stays within the range whatever the
    // order, is used; it also keeps the first of equal timings deterministic.
    std::stable_sort(list.begin(), list.end());
    // unique compares neighbours only, so the sort has to come first; of equal neighbours the
    // first stays.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    list.shrink_to_fit();
}

std::string toString(const VideoTimings& list) {
    std::string text;
    for (const VideoTiming& timing : list) {
        // shortText is not empty even for a cleared timing, so an empty text means that no entry
        // has been written yet.
        if (!text.empty())
            text += ", ";
        text += timing.shortText();
    }
    return text;
}

} // namespace VideoTimingList

} // namespace vx::sys
