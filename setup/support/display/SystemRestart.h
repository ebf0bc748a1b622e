#pragma once
// The installer's restart of the machine, after an installation that needs one.

#include "core/sys/logger/Logged.h"

namespace vx::sys::display {

// Starts a restart at once with the shutdown privilege enabled for the call and dropped again
// afterwards, whatever the call answered. The user's programs are not closed by force: a program
// with unsaved work may hold the restart up, which loses nothing. False, with a log line, when no
// restart was started.
bool restartSystem(const Logger::Logged& log);

} // namespace vx::sys::display
