#pragma once
// The console's control events (Ctrl+C, close, log-off, shut-down).

namespace vx::os {

// SetConsoleCtrlHandler: the handler runs for every control event, and the event counts as
// handled. It runs on a thread of the platform's own (Linux: inside the handler of SIGINT,
// SIGTERM and SIGHUP), so it may only set a lock-free atomic flag. False with lastError().
using ConsoleControlHandler = void (*)();
bool setConsoleControlHandler(ConsoleControlHandler handler);

} // namespace vx::os
