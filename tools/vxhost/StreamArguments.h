#pragma once
// The options of a streaming run as the programs take them from their command lines:
// "--seconds N" (0.5 to 3600), "--resolution WxH" (640x480 to 4096x2160), "--adapters N" (1 to 8)
// and "--fps N" (1 to 240).

#include "tools/vxhost/StreamJob.h"

#include <optional>
#include <string>

namespace vx::host {

// Nothing when the option is none of these; false when its value is out of range or not a
// number; true when it was applied.
std::optional<bool> applyStreamOption(const std::string& option, const std::string& value,
                                      StreamOptions& options);

// "WxH" with both numbers in range.
bool parseResolution(const std::string& text, int& width, int& height);

} // namespace vx::host
