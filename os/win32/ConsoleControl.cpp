/*
 * Routes console control events to one process-wide handler, kept in an atomic because Windows
 * delivers the events on another thread.
 */
#include "os/ConsoleControl.h"

#include "os/Error.h"

#include <windows.h>

#include <atomic>

namespace vx::os {

namespace {

std::atomic<ConsoleControlHandler> consoleHandler{nullptr};

BOOL WINAPI onConsoleControl(DWORD) {
    if (const ConsoleControlHandler handler = consoleHandler.load())
        handler();
    // TRUE marks the event as handled, even with no handler set, so Ctrl+C does not end the
    // process by default.
    return TRUE;
}

} // namespace

bool setConsoleControlHandler(ConsoleControlHandler handler) {
    consoleHandler = handler;
    if (!SetConsoleCtrlHandler(&onConsoleControl, TRUE)) {
        setLastError(GetLastError());
        return false;
    }
    return true;
}

} // namespace vx::os
