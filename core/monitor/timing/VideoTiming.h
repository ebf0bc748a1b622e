#pragma once
// The one description of a monitor timing that the core passes around, copied by value.

#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/timing/CvtRequest.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys {

class VideoTiming {
public:
    // One axis: pixels of a line or lines of a frame.
    struct Axis {
        std::uint16_t total = 0;
        std::uint16_t active = 0;
        // On each side; not part of the sum that validity checks.
        std::uint16_t border = 0;
        std::uint16_t syncWidth = 0;
        std::uint16_t backPorch = 0;
        // Signed, so that a value derived from inconsistent inputs is negative and fails validity.
        std::int16_t frontPorch = 0;
        // 1: negative sync pulse.
        std::uint8_t syncNegative = 0;

        bool isValid() const;
        // All six numbers and the polarity.
        friend bool operator==(const Axis&, const Axis&) = default;
        // Active, total, border, sync width, back porch, front porch; not the polarity.
        bool operator<(const Axis& other) const;
    };

    // Every number 0, named "Invalid video mode".
    VideoTiming();
    VideoTiming(std::string name, std::uint16_t hTotal, std::uint16_t hActive,
                std::uint16_t hBorder, std::uint16_t hSyncWidth, std::uint16_t hBackPorch,
                std::int16_t hFrontPorch, std::uint8_t hSyncNegative, std::uint16_t vTotal,
                std::uint16_t vActive, std::uint16_t vBorder, std::uint16_t vSyncWidth,
                std::uint16_t vBackPorch, std::int16_t vFrontPorch, std::uint8_t vSyncNegative,
                std::uint32_t pixelClock, std::uint8_t vic);
    // The timing forMode finds for the size and rate; cleared (all 0, empty name) when none.
    VideoTiming(std::int32_t width, std::int32_t height, std::int32_t refresh);

    // The first standard table row of that size and refresh, else the standard-blanking CVT
    // timing. The target holds the CVT timing even when its refresh check failed (result false).
    static bool forMode(VideoTiming& target, std::int32_t width, std::int32_t height,
                        std::int32_t refresh);
    // Cleared on failure.
    static VideoTiming fromCvt(const CvtRequest& request);
    // A timing from what a first-generation device reports (no borders, no front porches); a
    // matching table row supplies those.
    static VideoTiming fromDetailed(std::uint16_t hTotal, std::uint16_t hActive,
                                    std::uint16_t hSyncWidth, std::uint16_t hBackPorch,
                                    std::uint8_t hSyncNegative, std::uint16_t vTotal,
                                    std::uint16_t vActive, std::uint16_t vSyncWidth,
                                    std::uint16_t vBackPorch, std::uint8_t vSyncNegative,
                                    std::uint32_t pixelClock);
    // The first table entry of the CEA-861 code, with vic set to the code; cleared when none.
    static VideoTiming fromVic(std::int32_t vic);
    // The timing of an HDMI extended VIC; cleared and found false when none.
    static VideoTiming fromHdmiVic(std::int32_t hdmiVic, bool& found);
    // Entry 0 to 18 of the established-timing index; the default timing otherwise.
    static VideoTiming standard(std::int32_t index);

    // Every number 0, empty name.
    void clear();

    // Whole hertz by the one rule every comparison by refresh in the system relies on.
    std::int32_t refreshRate() const;
    double exactRefreshRate() const;
    // Line rate in whole kHz.
    std::int32_t horizontalFrequency() const;
    double pixelClockMHz() const;
    // The clock to a multiple of 10 kHz, 5 rounding up.
    std::int32_t roundedPixelClock() const;
    // At most 165000 kHz: a single-link digital input can take it.
    bool withinSingleLinkClock() const;
    // Closer to the reduced-blanking CVT clock than to the standard one (a tie is standard).
    bool isReducedBlanking() const;
    bool isValid() const;
    // vic when set, else the code of the first VIC table entry with equal axes and rounded clock.
    std::uint8_t standardId() const;
    DisplayMode toDisplayMode(std::int32_t bitsPerPixel) const;
    // "1920x1080@60" plus " RB" for reduced blanking; for lists in logs.
    std::string shortText() const;

    // Axes and clock; neither vic nor name.
    friend bool operator==(const VideoTiming& a, const VideoTiming& b) {
        return a.horizontal == b.horizontal && a.vertical == b.vertical &&
               a.pixelClock == b.pixelClock;
    }
    // Size, then VIC timings first at equal rates, then clock, then axes.
    bool operator<(const VideoTiming& other) const;

    Axis horizontal;
    Axis vertical;
    // kHz.
    std::uint32_t pixelClock = 0;
    // CEA-861 code; 128 and above make the timing invalid.
    std::uint8_t vic = 0;
    // For logs and dumps only.
    std::string name;
};

// A timing with its colour depth, as requested of or applied to an output.
class VideoMode : public VideoTiming {
public:
    VideoMode() = default;
    VideoMode(const VideoTiming& timing, std::int32_t depth)
        : VideoTiming(timing), bitsPerPixel(depth) {}

    std::int32_t bitsPerPixel = 0;
};

using VideoTimings = std::vector<VideoTiming>;

// The refresh rule on bare values.
std::int32_t refreshRateOf(std::uint32_t hTotal, std::uint32_t vTotal, std::uint32_t pixelClock);

// The picture-aspect byte that follows a VIC in mode messages: 0x18 for the 4:3 codes, 0x28 for
// the other codes 1 to 59, 0x08 for 0 and above 59.
std::uint8_t videoTimingFlags(std::int32_t vic);

std::ostream& operator<<(std::ostream& stream, const VideoTiming::Axis& axis);
// Follows the stream's floating-point state.
std::ostream& operator<<(std::ostream& stream, const VideoTiming& timing);

namespace VideoTimingList {

// Sorts and drops every timing equal to the one kept before it; the first in sorted order wins.
void sortUnique(VideoTimings& list);
// The short texts joined by ", ".
std::string toString(const VideoTimings& list);

} // namespace VideoTimingList

} // namespace vx::sys
