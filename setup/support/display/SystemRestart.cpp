/*
 * Puts the restart request between enabling and disabling the shutdown privilege; without the
 * privilege no restart is asked for.
 */
#include "setup/support/display/SystemRestart.h"

#include "os/DisplayConfig.h"
#include "os/Error.h"

namespace vx::sys::display {

bool restartSystem(const Logger::Logged& log) {
    if (const std::uint32_t error = os::display::setShutdownPrivilege(true)) {
        VX_LOG_AT(log, Logger::Error) << "the shutdown privilege was not enabled: err=" << error;
        return false;
    }
    const bool initiated = os::display::initiateRestart(0, false);
    // The error is read before the privilege is dropped, since further system calls could replace
    // it.
    if (!initiated)
        VX_LOG_AT(log, Logger::Error) << "the restart was refused: err=" << os::lastError();
    // A failure here is only logged and does not change the result.
    if (const std::uint32_t error = os::display::setShutdownPrivilege(false))
        VX_LOG_AT(log, Logger::Warn) << "the shutdown privilege stays enabled: err=" << error;
    return initiated;
}

} // namespace vx::sys::display
