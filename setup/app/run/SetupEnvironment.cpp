/*
 * Answers the run sequence's questions from the running system and carries out its effects outside
 * the process, passing each call on to the os, sys or installer helpers. The class has no fields,
 * so nothing is remembered here from one call to the next. Failures of the administrator check,
 * the message box, the URL and the started process are logged here with the error, because the
 * caller is not given an error code.
 */
#include "setup/app/run/SetupEnvironment.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/WindowsVersion.h"
#include "os/Desktop.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/MessageBox.h"
#include "os/Process.h"
#include "os/Security.h"
#include "os/Wait.h"
#include "setup/app/files/Signature.h"
#include "setup/app/products/InstallerApiLibrary.h"
#include "setup/app/products/RebootProperties.h"
#include "setup/app/run/SetupCleanup.h"
#include "setup/app/ui/InProgressThread.h"
#include "setup/support/display/SystemRestart.h"
#include "setup/support/win32/DevicesReader.h"
#include "setup/support/win32/InstalledVersions.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::app::setupInstall {

namespace {

// The static is built at the first call, not at load time, so it comes after main has initialised
// the logger.
const sys::Logger::Logged& environmentLog() {
    static const sys::Logger::Logged log("SetupEnvironment");
    return log;
}

} // namespace

bool SystemSetupEnvironment::isUserAdministrator() {
    bool member = false;
    // A failed query differs from a plain no in the log alone; both give false, and the run
    // sequence then ends with ExitNotAdministrator.
    if (!os::security::isAdministratorsMember(member)) {
        VX_LOG_AT(environmentLog(), sys::Logger::Error)
            << "membership of the administrators unknown, taken as none: err=" << os::lastError();
        return false;
    }
    return member;
}

int SystemSetupEnvironment::windowsVersionIndex() {
    return sys::win32::getWindowsVersion();
}

bool SystemSetupEnvironment::isWow64() {
    return sys::win32::isWow64Process();
}

std::uint16_t SystemSetupEnvironment::userUiLanguage() {
    return os::desktop::userDefaultUiLanguage();
}

bool SystemSetupEnvironment::installedCoreVersion(sys::PackedVersion& version) {
    return tk::installer::getInstalledCoreVersion(version);
}

bool SystemSetupEnvironment::setSoftwareRequiresReboot(bool required) {
    return tk::installer::setSoftwareRequiresReboot(required);
}

bool SystemSetupEnvironment::registryCoreVersion(sys::PackedVersion& version) {
    return sys::win32::getCoreVersion(version);
}

bool SystemSetupEnvironment::registryProductVersion(const std::wstring& name,
                                                    sys::PackedVersion& version) {
    return sys::win32::getProductVersion(name, version);
}

// The removal starts its commands through this object's own commandRunner, a virtual call, so a
// derived environment that replaces the runner replaces it here too.
void SystemSetupEnvironment::cleanUpEarlierInstallations() {
    cleanUpEarlierSoftware(commandRunner());
}

bool SystemSetupEnvironment::isRebootNeededNow() {
    return tk::installer::RebootProperties().isRebootNeededNow();
}

bool SystemSetupEnvironment::restartSystem() {
    return sys::display::restartSystem(environmentLog());
}

void SystemSetupEnvironment::showMessageBox(const std::wstring& text, const std::wstring& caption,
                                            std::uint32_t style) {
    // Zero means that no box came up. Any other value is dropped, as the method returns nothing,
    // so a caller cannot learn which button was pressed.
    if (os::showMessageBox(text, caption, style) == 0)
        VX_LOG_AT(environmentLog(), sys::Logger::Error)
            << "message box not shown: err=" << os::lastError();
}

void SystemSetupEnvironment::openUrl(const std::wstring& url) {
    const std::intptr_t result = os::desktop::openUrl(url);
    // Follows the ShellExecute convention: values above 32 mean success, so 33 passes while 32 or
    // 2 is logged. The failure stays here, and a page that does not open does not change the
    // outcome of the run.
    if (result <= 32)
        VX_LOG_AT(environmentLog(), sys::Logger::Warn)
            << "OpenURL " << sys::toNarrow(url) << " failed: result " << result
            << ", err=" << os::lastError();
}

std::unique_ptr<ProgressIndicator> SystemSetupEnvironment::makeProgress(const std::wstring& title,
                                                                        const std::wstring& text) {
    return std::make_unique<InProgressThread>(title, text);
}

void* SystemSetupEnvironment::showWaitCursor() {
    return os::desktop::showWaitCursor();
}

void SystemSetupEnvironment::restoreCursor(void* previous) {
    os::desktop::restoreCursor(previous);
}

std::vector<std::wstring> SystemSetupEnvironment::usbDeviceIds() {
    return sys::win32::DevicesReader().readUsbHardwareIds();
}

tk::installer::CommandRunner& SystemSetupEnvironment::commandRunner() {
    return tk::installer::systemCommandRunner();
}

bool SystemSetupEnvironment::runProcess(const std::wstring& commandLine, const std::wstring& folder,
                                        std::uint32_t& exitCode) {
    const os::OwnedHandle owned(os::process::startCommandLineIn(commandLine, folder));
    const os::process::Process process = owned.get();
    if (process == nullptr) {
        VX_LOG_AT(environmentLog(), sys::Logger::Error)
            << "cannot start " << sys::toNarrow(commandLine) << ": err=" << os::lastError();
        return false;
    }
    const std::uint32_t waited = os::process::waitForProcess(process, os::Infinite);
    // The exit code is read only after a wait that returned 0, since a running process has no
    // final one. The code itself is not judged: a program that ends with 5 gives true with
    // exitCode 5.
    const bool ended = waited == 0 && os::process::processExitCode(process, exitCode);
    if (!ended) {
        VX_LOG_AT(environmentLog(), sys::Logger::Error)
            << "no exit code of " << sys::toNarrow(commandLine) << ": err=" << waited;
        return false;
    }
    return true;
}

bool SystemSetupEnvironment::isProgram(const std::wstring& path) {
    return os::files::isProgramFile(path);
}

bool SystemSetupEnvironment::isSignedByMaker(const std::wstring& path) {
    return tk::installer::isSignedByMaker(path);
}

bool SystemSetupEnvironment::isSignedFileTrusted(const std::wstring& path) {
    return tk::installer::Signature::isSignedFileTrusted(path);
}

} // namespace vx::app::setupInstall
