#pragma once

#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractor.h"

#include <cstddef>

namespace vx::sys {

// Answers from a private copy of an EDID; nothing is cached, every question parses again.
class MonitorSpecExtractorFromEDID : public MonitorSpecExtractor {
public:
    explicit MonitorSpecExtractorFromEDID(const Edid& edid);
    // Copies at most 1024 of the length bytes given; the rest of the image reads as zero.
    MonitorSpecExtractorFromEDID(const std::uint8_t* data, std::size_t length);

    bool isValid() const override;
    std::string dumpText() const override;
    VideoTimings timings() const override;
    VideoTiming preferredTiming() const override;
    const std::uint8_t* rangeLimits() const override;
    MonitorIdentity identity() const override;
    MonitorSpec monitorSpec() const override;
    std::string monitorName() const override;
    std::vector<std::string> monitorNames() const override;
    std::string serialText() const override;
    bool hasPreferredTiming() const override;
    bool isDigitalInput() const override;
    bool isDviInput() const override;

private:
    EdidBytes bytes_{};
};

} // namespace vx::sys
