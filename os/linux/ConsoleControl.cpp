/*
 * Runs one process-wide handler on SIGINT, SIGTERM and SIGHUP. It is called inside the signal
 * handler, so it may only do what is async-signal-safe.
 */
#include "os/ConsoleControl.h"

#include "os/Error.h"
#include "os/linux/ErrnoError.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vx::os {

namespace {

std::atomic<ConsoleControlHandler> consoleHandler{nullptr};

void onConsoleSignal(int) {
    if (const ConsoleControlHandler handler = consoleHandler.load())
        handler();
}

} // namespace

bool setConsoleControlHandler(ConsoleControlHandler handler) {
    // Stored before the signals are hooked, so that one arriving at once finds it.
    consoleHandler = handler;
    struct sigaction action {};
    action.sa_handler = &onConsoleSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            setLastError(linux_backend::win32ErrorOf(errno));
            return false;
        }
    }
    return true;
}

} // namespace vx::os
