/*
 * Finds a desktop for the calling thread, trying the input desktop first and then three fixed
 * names in order, and hands the first that opens to the base class, which makes the attachment.
 */
#include "setup/support/win32/ConnectToUserDesktop.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Sessions.h"

namespace vx::sys::win32 {

namespace {

constexpr std::uint32_t MaximumAllowed = 0x02000000;

void* openUserDesktop(const Logger::Logged* logger) {
    const auto warn = [&](const char* name) {
        // Read before anything is logged, since a later system call could replace the error.
        const std::uint32_t error = os::lastError();
        if (logger != nullptr)
            VX_LOG_AT(*logger, Logger::Warn)
                << "desktop \"" << name << "\" not opened: " << describeSystemError(error);
    };
    if (void* input = os::sessions::openInputDesktop(0, true, MaximumAllowed))
        return input;
    warn("Input");
    for (const char* name : {"WinLogon", "Default", "Screen-Saver"}) {
        if (void* desktop = os::sessions::openDesktop(name, 0, true, MaximumAllowed))
            return desktop;
        warn(name);
    }
    if (logger != nullptr)
        VX_LOG_AT(*logger, Logger::Error) << "no user desktop could be opened";
    return nullptr;
}

} // namespace

// The desktop is opened before the base is constructed; the base receives null when none opened.
ConnectToUserDesktop::ConnectToUserDesktop(const Logger::Logged* logger)
    : ConnectToDesktop(openUserDesktop(logger), logger) {}

} // namespace vx::sys::win32
