#pragma once
// What the rest of the core asks about a monitor: who it is, what it can show, what input it has.

#include "core/monitor/timing/MonitorSpec.h"
#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys {

class MonitorSpecExtractor {
public:
    virtual ~MonitorSpecExtractor() = default;
    virtual bool isValid() const = 0;
    virtual std::string dumpText() const = 0;
    virtual VideoTimings timings() const = 0;
    // Fails VideoTiming::isValid when the monitor has none.
    virtual VideoTiming preferredTiming() const = 0;
    // Bytes 5 to 17 of the range-limits descriptor, or null; lives as long as the extractor.
    virtual const std::uint8_t* rangeLimits() const = 0;
    virtual MonitorIdentity identity() const = 0;
    virtual MonitorSpec monitorSpec() const = 0;
    virtual std::string monitorName() const = 0;
    virtual std::vector<std::string> monitorNames() const = 0;
    virtual std::string serialText() const = 0;
    virtual bool hasPreferredTiming() const = 0;
    virtual bool isDigitalInput() const = 0;
    virtual bool isDviInput() const = 0;
};

} // namespace vx::sys
