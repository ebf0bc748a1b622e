/*
 * Installs an application by running its own setup program, or removes it with msiexec. isValid
 * has to succeed before run: it takes hold of the executable and checks it, and run refuses to
 * start anything while held_ is empty. run then starts a temporary copy and afterwards publishes
 * the log that the child wrote. uninstall needs no earlier call, as it takes the product code from
 * the registry.
 */
#include "setup/app/run/ApplicationInstaller.h"

#include "core/sys/text/StringUtils.h"
#include "os/FileSystem.h"
#include "setup/app/files/TemporaryCopy.h"
#include "setup/app/products/CoreRegistry.h"
#include "setup/app/products/SystemProgram.h"
#include "setup/app/run/LogCopy.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/win32/RunApp.h"

namespace vx::app::setupInstall {

namespace {

// A needed restart is kept apart from plain success so that the caller can act on it; every result
// not named here counts as failure.
InstallerResult applicationResult(std::int32_t runResult) {
    switch (runResult) {
    case sys::win32::RunAppSucceeded:
        return Success;
    case sys::win32::RunAppRestartNeeded:
        return RestartRequired;
    default:
        return Failure;
    }
}

} // namespace

ApplicationInstaller::ApplicationInstaller(
    SetupEnvironment& environment, const std::wstring& executable, const std::wstring& arguments,
    const std::wstring& productKey, const std::wstring& productValue, const std::wstring& childLog)
    : Logged("ApplicationInstaller"), environment_(environment), executable_(executable),
      arguments_(arguments), productKey_(productKey), productValue_(productValue),
      childLog_(childLog) {}

InstallerResult ApplicationInstaller::run() {
    // The hold doubles as the sign that isValid succeeded, because its failure paths let go of the
    // file.
    if (!held_.held()) {
        VX_LOG(sys::Logger::Error) << "not started unchecked: " << sys::wideText(executable_);
        return Failure;
    }
    // Windows starts a program only under a name it takes for one.
    const tk::installer::TemporaryCopy copy(executable_, L".exe");
    std::uint32_t exitCode = 0;
    // Quoted, so that a folder name with blanks is not taken for a shorter program's.
    const InstallerResult result = applicationResult(environment_.commandRunner().runApp(
        L"\"" + copy.getPath() + L"\" " + arguments_, exitCode, true));
    if (result == Failure)
        VX_LOG(sys::Logger::Error)
            << sys::wideText(executable_) << " failed: exit code " << exitCode;
    // Done after a failure too, when the log is needed most. A child that wrote no log, or a copy
    // that fails, does not change the result.
    if (!childLog_.empty() && os::files::exists(childLog_)) {
        const std::wstring published = copyLogToTemporaryFolder(childLog_, L"VXC", L"LOG");
        if (!published.empty())
            VX_LOG(sys::Logger::Info) << "the package's log is " << sys::wideText(published);
    }
    return result;
}

InstallerResult ApplicationInstaller::uninstall() {
    std::wstring code;
    // The value must be readable before msiexec is started; an error ends the removal with nothing
    // run.
    const std::uint32_t error = tk::installer::readRegistryString(productKey_, productValue_, code);
    if (error != 0) {
        VX_LOG(sys::Logger::Error)
            << "no product code in " << sys::toNarrow(productKey_) << ": err=" << error;
        return Failure;
    }
    // The code reaches a command line: only a product code may.
    if (!tk::cleaner::isBracedGuid(code)) {
        VX_LOG(sys::Logger::Error) << "recorded product code is no GUID: " << sys::toNarrow(code);
        return Failure;
    }
    // /x removes the product and /qr shows the reduced user interface.
    std::uint32_t exitCode = 0;
    return applicationResult(environment_.commandRunner().runApp(
        tk::installer::systemProgram(L"msiexec.exe") + L" /qr /x " + code, exitCode, true));
}

InstallerResult ApplicationInstaller::isValid() {
    // Taken before the checks and kept on success, so that the hold lasts from the checks until
    // run makes its copy.
    if (!executable_.empty())
        held_ = tk::installer::HeldFile(executable_);
    if (!held_.held() || !environment_.isProgram(executable_)) {
        VX_LOG(sys::Logger::Error) << "not a program: '" << sys::wideText(executable_) << "'";
        // Letting go makes a later run refuse this file.
        held_ = tk::installer::HeldFile();
        return Failure;
    }
    // Asked only once the file is known to be a program, so the log tells the two refusals apart.
    if (!environment_.isSignedByMaker(executable_)) {
        VX_LOG(sys::Logger::Error) << "not signed by the maker: " << sys::wideText(executable_);
        held_ = tk::installer::HeldFile();
        return Failure;
    }
    return Success;
}

} // namespace vx::app::setupInstall
