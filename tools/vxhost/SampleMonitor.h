#pragma once
// The description of the simulated adapter's monitor: a 128-byte EDID 1.3 written from its byte
// layout (manufacturer "VXL", established 640x480, 800x600 and 1024x768 at 60 Hz, a detailed
// 1920x1080 at 60 Hz timing, the name "Vextrel Demo").

#include <cstdint>
#include <vector>

namespace vx::host {

std::vector<std::uint8_t> sampleMonitorEdid();

} // namespace vx::host
