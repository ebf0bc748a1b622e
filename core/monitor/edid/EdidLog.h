#pragma once

#include "core/sys/logger/Logged.h"

namespace vx::sys {

// The logger of EDID parsing and synthesis ("edid"), made on first use.
const Logger::Logged& edidLog();

} // namespace vx::sys
