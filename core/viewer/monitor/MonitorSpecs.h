#pragma once
// The two monitor descriptions the viewers make without an EDID.

#include "core/monitor/timing/MonitorSpec.h"

#include <cstdint>
#include <string>

namespace vx::viewer::nazo {

// No monitor known: codes 0, empty texts, year 1990, week 0, serial 0.
sys::MonitorSpec emptyMonitorSpec();
// What an output without a valid EDID presents: "No Monitor", year 1979, week 42, the output's
// name as serial text and its name hash as serial number.
sys::MonitorSpec noMonitorSpec(const std::string& outputName);
// The text form of a monitor in descriptions and configurations; empty for a spec that is not
// valid.
std::string monitorText(const sys::MonitorSpec& spec);
// h := (h * 33) xor b over the bytes, each taken as a signed byte, with 32-bit wrap-around.
std::uint32_t nameHash(const std::string& name);

} // namespace vx::viewer::nazo
