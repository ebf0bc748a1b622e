#pragma once
// The installer of an executable package (the core package): runs it with its arguments under a
// name ending in ".exe", and removes the installed product through Windows Installer with the
// product code the package recorded in the registry.

#include "core/sys/logger/Logged.h"
#include "setup/app/files/HeldFile.h"
#include "setup/app/run/Installer.h"
#include "setup/app/run/SetupEnvironment.h"

#include <string>

namespace vx::app::setupInstall {

class ApplicationInstaller final : public Installer, public sys::Logger::Logged {
public:
    // productKey below HKLM holds the product code in the value productValue. The program writes
    // its log to childLog (none: empty), in a folder only the administrators reach.
    ApplicationInstaller(SetupEnvironment& environment, const std::wstring& executable,
                         const std::wstring& arguments, const std::wstring& productKey,
                         const std::wstring& productValue, const std::wstring& childLog);

    // 0 Success, 1641 and 3010 RestartRequired, anything else or no start Failure; Failure too
    // when isValid did not pass. The program's log, when it wrote one, is copied to the user's
    // temporary folder as "VXC" with four hexadecimal digits and ".LOG" (copyLogToTemporaryFolder).
    InstallerResult run() override;
    // "msiexec /qr /x <code>"; Failure without a recorded code, or one that is no braced GUID.
    InstallerResult uninstall() override;
    // Success when the file is a program and signed by the maker. The file is held from here
    // until the installer goes, so that what run starts is what was checked.
    InstallerResult isValid() override;

    const std::wstring& executable() const { return executable_; }
    const std::wstring& arguments() const { return arguments_; }

private:
    SetupEnvironment& environment_;
    std::wstring executable_;
    std::wstring arguments_;
    std::wstring productKey_;
    std::wstring productValue_;
    std::wstring childLog_;
    tk::installer::HeldFile held_;
};

} // namespace vx::app::setupInstall
