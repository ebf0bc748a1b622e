/*
 * Hands one function-local static logger to every caller, with thread-safe initialisation.
 */
#include "core/monitor/edid/EdidLog.h"

namespace vx::sys {

const Logger::Logged& edidLog() {
    static const Logger::Logged log("edid");
    return log;
}

} // namespace vx::sys
