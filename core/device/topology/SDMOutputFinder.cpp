/*
 * Judges modes by pixel clock against two limits, once the output is known to support the extended
 * clock and to have a monitor.
 */
#include "core/device/topology/SDMOutputFinder.h"

namespace vx::nazo::vx3::device {

SDMOutputFinder::SDMOutputFinder(std::uint32_t standardLimit, std::uint32_t sdmLimit)
    : Logged("SDMOutputFinder"), standardLimit_(standardLimit), sdmLimit_(sdmLimit) {}

bool SDMOutputFinder::canCarrySdm(Output& output) const {
    return output.supportsExtendedClock() && output.isMonitorPresent();
}

bool SDMOutputFinder::clockIsSdm(Output& output, const sys::VideoTiming& timing) const {
    const std::uint64_t clock = pixelClockHz(timing);
    // With limits of 100 and 200 MHz, 100 is not an SDM clock, while 150 and 200 are if the
    // output's own highest clock reaches them.
    return standardLimit_ < clock && clock <= sdmLimit_ && clock <= output.highestPixelClock();
}

bool SDMOutputFinder::isSdmMode(Output& output, const sys::VideoTiming& timing) const {
    return canCarrySdm(output) && clockIsSdm(output, timing);
}

bool SDMOutputFinder::isSdmOutput(Output& output) const {
    // Comes first because fetching the timings can cost an EDID read.
    if (!canCarrySdm(output))
        return false;
    // Kept in a local, since the loop below takes pointers to its two lists.
    const OutputTimings offered = output.getVideoTimings();
    for (const auto* list : {&offered.timings, &offered.extraTimings})
        for (const sys::VideoTiming& timing : *list)
            if (clockIsSdm(output, timing))
                return true;
    return false;
}

bool SDMOutputFinder::isRequestedModeSdm(Output& output) const {
    return canCarrySdm(output) && clockIsSdm(output, output.getRequestedMode());
}

} // namespace vx::nazo::vx3::device
