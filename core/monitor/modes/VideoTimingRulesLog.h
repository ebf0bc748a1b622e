#pragma once

#include "core/sys/logger/Logged.h"

namespace vx::sys::rules {

// The one logger identity of the video-timing rules ("VideoTimingRules"), made on first use.
const Logger::Logged& videoTimingRulesLog();

} // namespace vx::sys::rules
