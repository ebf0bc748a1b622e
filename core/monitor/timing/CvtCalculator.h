#pragma once
// Coordinated Video Timings, standard and reduced blanking. The standard branch uses the
// GTF-derived constants 30 and 300 directly; there is no separate GTF calculation.

#include "core/monitor/timing/CvtRequest.h"

#include <cstdint>
#include <ostream>

namespace vx::sys {

class VideoTiming;

struct CvtResult {
    // Rounded to a multiple of 8.
    std::int32_t hActive = 0;
    std::int32_t hSyncStart = 0;
    std::int32_t hSyncEnd = 0;
    std::int32_t hTotal = 0;
    std::int32_t vActive = 0;
    std::int32_t vSyncStart = 0;
    std::int32_t vSyncEnd = 0;
    std::int32_t vTotal = 0;
    // A multiple of 0.25.
    double pixelClockMHz = 0;
    // kHz.
    double hFrequency = 0;
    double requestedRate = 0;
    double fieldRate = 0;
    std::int32_t reducedBlanking = 0;
    std::int32_t interlaced = 0;
};

// Never rejects a size: one that matches no aspect ratio gets the "Custom" vertical sync of 10
// lines. With a trace stream every quantity is written to it as it is computed.
CvtResult cvtCalculate(std::int32_t width, std::int32_t height, double rate,
                       std::int32_t interlaced, std::int32_t reducedBlanking, std::int32_t margins,
                       std::ostream* trace);

// cvtCalculate without trace into out; false when out is null.
bool cvtTiming(std::int32_t width, std::int32_t height, double rate, std::int32_t interlaced,
               std::int32_t reducedBlanking, std::int32_t margins, CvtResult* out);

// Builds the timing of the request into target and reports whether its refresh rate rounds back
// to the requested one. The target keeps the built values either way.
bool buildCvtTiming(VideoTiming& target, const CvtRequest& request);

} // namespace vx::sys
