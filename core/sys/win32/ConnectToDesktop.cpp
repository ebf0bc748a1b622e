/*
 * Moves a thread to a desktop for the lifetime of an object and back again at its end.
 * switchThreadDesktop makes both moves: the constructor keeps its result, the desktop the thread
 * was on before, and the destructor passes that back as the target. A null result means that the
 * thread did not move and has nothing to return to.
 */
#include "core/sys/win32/ConnectToDesktop.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/Sessions.h"
#include "os/Thread.h"

#include <memory>
#include <mutex>

namespace vx::sys::win32 {

namespace {

constexpr std::uint32_t MaximumAllowed = 0x02000000;

// The process-wide logged object of this file's own failures.
const Logger::Logged& win32Logger() {
    static std::unique_ptr<Logger::Logged> logger;
    static std::once_flag once;
    // Should the creation throw, the flag stays unset and the next call tries again.
    std::call_once(once, [] { logger = std::make_unique<Logger::Logged>("vx::sys::Win32"); });
    return *logger;
}

void* switchThreadDesktop(std::uint32_t threadId, void* target, const Logger::Logged* logger) {
    if (target == nullptr)
        return nullptr;
    void* current = os::sessions::threadDesktop(threadId);
    // The thread is there already. The result is still not null, so isSwitched answers true, and
    // the switch back ends at this same test.
    if (current == target)
        return current;
    if (os::sessions::setThreadDesktop(target))
        return current;
    // Read before the message is built, because getUserObjectName calls the platform and may
    // replace the last error.
    const std::uint32_t error = os::lastError();
    if (logger != nullptr) {
        VX_LOG_AT(*logger, Logger::Error)
            << "cannot switch the thread to desktop \"" << getUserObjectName(target)
            << "\": " << describeSystemError(error);
    }
    return nullptr;
}

void closeDesktop(void* desktop) {
    if (desktop == nullptr || os::sessions::closeDesktop(desktop))
        return;
    const std::uint32_t error = os::lastError();
    VX_LOG_AT(win32Logger(), Logger::Error)
        << "cannot close desktop \"" << getUserObjectName(desktop)
        << "\": " << describeSystemError(error);
}

} // namespace

ConnectToDesktop::ConnectToDesktop(void* desktop, const Logger::Logged* logger)
    : desktop_(desktop), threadId_(os::currentThreadId()), logger_(logger) {
    previous_ = switchThreadDesktop(threadId_, desktop_, logger_);
}

ConnectToDesktop::~ConnectToDesktop() {
    // The thread has to leave the desktop before it is closed, since the platform refuses to close
    // one that a thread is using.
    if (previous_ != nullptr)
        switchThreadDesktop(threadId_, previous_, logger_);
    closeDesktop(desktop_);
}

ConnectToDefaultDesktop::ConnectToDefaultDesktop(const Logger::Logged* logger)
    : ConnectToDesktop(os::sessions::openDesktop("Default", 0, true, MaximumAllowed), logger) {}

std::string getUserObjectName(void* object) {
    std::string name;
    if (object == nullptr || !os::sessions::userObjectName(object, name))
        return {};
    // Cuts at the first zero; without one, find gives npos and the whole name is kept.
    return name.substr(0, name.find('\0'));
}

} // namespace vx::sys::win32
