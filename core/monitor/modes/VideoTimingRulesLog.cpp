/*
 * Returns one function-local static, whose construction C++ makes thread-safe.
 */
#include "core/monitor/modes/VideoTimingRulesLog.h"

namespace vx::sys::rules {

const Logger::Logged& videoTimingRulesLog() {
    static const Logger::Logged log("VideoTimingRules");
    return log;
}

} // namespace vx::sys::rules
