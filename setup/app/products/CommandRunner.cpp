/*
 * Forwards the CommandRunner interface to the process functions of sys::win32, adding no behaviour
 * of its own.
 */
#include "setup/app/products/CommandRunner.h"

#include "setup/support/win32/Processes.h"
#include "setup/support/win32/RunApp.h"

namespace vx::tk::installer {

namespace {

class SystemCommandRunner final : public CommandRunner {
public:
    bool runHiddenAndWait(const std::wstring& commandLine, std::uint32_t& exitCode) override {
        return sys::win32::runHiddenAndWait(commandLine, exitCode);
    }
    std::int32_t runApp(const std::wstring& commandLine, std::uint32_t& exitCode,
                        bool wait) override {
        return sys::win32::RunApp(commandLine, exitCode, wait);
    }
};

} // namespace

// The one runner is shared by its callers, which works because it holds no state; callers get a
// reference and must not delete it.
CommandRunner& systemCommandRunner() {
    static SystemCommandRunner runner;
    return runner;
}

} // namespace vx::tk::installer
