/*
 * Adapts the static Edid functions to the MonitorSpecExtractor interface by passing each of them
 * the same private image. Both constructors copy their input, so the source may go away
 * afterwards. Validity is not checked on construction or before an answer; callers ask isValid
 * themselves.
 */
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"

#include <algorithm>

namespace vx::sys {

MonitorSpecExtractorFromEDID::MonitorSpecExtractorFromEDID(const Edid& edid)
    : bytes_(edid.bytes()) {}

// Null data leaves the image all zero, and a short buffer leaves its tail zero, because bytes_ is
// zeroed before this body runs. Longer input is cut at edidCapacity.
MonitorSpecExtractorFromEDID::MonitorSpecExtractorFromEDID(const std::uint8_t* data,
                                                           std::size_t length) {
    if (data)
        std::copy(data, data + std::min(length, edidCapacity), bytes_.begin());
}

bool MonitorSpecExtractorFromEDID::isValid() const {
    return Edid::isValid(bytes_);
}

std::string MonitorSpecExtractorFromEDID::dumpText() const {
    return Edid::dumpText(bytes_);
}

VideoTimings MonitorSpecExtractorFromEDID::timings() const {
    return Edid::timings(bytes_);
}

VideoTiming MonitorSpecExtractorFromEDID::preferredTiming() const {
    return Edid::preferredTiming(bytes_);
}

// The member itself is passed, not a temporary copy, so that the pointer stays usable while this
// object lives.
const std::uint8_t* MonitorSpecExtractorFromEDID::rangeLimits() const {
    return Edid::rangeLimits(bytes_);
}

MonitorIdentity MonitorSpecExtractorFromEDID::identity() const {
    return Edid::identity(bytes_);
}

MonitorSpec MonitorSpecExtractorFromEDID::monitorSpec() const {
    return Edid::monitorSpec(bytes_);
}

std::string MonitorSpecExtractorFromEDID::monitorName() const {
    return Edid::monitorName(bytes_);
}

std::vector<std::string> MonitorSpecExtractorFromEDID::monitorNames() const {
    return Edid::monitorNames(bytes_);
}

std::string MonitorSpecExtractorFromEDID::serialText() const {
    return Edid::serialText(bytes_);
}

bool MonitorSpecExtractorFromEDID::hasPreferredTiming() const {
    return Edid::hasPreferredTiming(bytes_);
}

bool MonitorSpecExtractorFromEDID::isDigitalInput() const {
    return Edid::isDigitalInput(bytes_);
}

bool MonitorSpecExtractorFromEDID::isDviInput() const {
    return Edid::isDviInput(bytes_);
}

} // namespace vx::sys
