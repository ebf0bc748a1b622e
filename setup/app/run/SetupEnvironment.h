#pragma once
// The system as Setup's run sequence and installers see it: the facts they decide by and the
// actions with effects outside the process (programs started, boxes shown, the machine
// restarted). SystemSetupEnvironment answers from the running system; a test derives from it
// and scripts the answers it needs.

#include "setup/app/products/CommandRunner.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::app::setupInstall {

// The progress window shown while Setup works without the user seeing anything else.
class ProgressIndicator {
public:
    // Stops and joins; a window that was never shown is not waited for.
    virtual ~ProgressIndicator() = default;
    virtual void start() = 0;
    virtual void close() = 0;
};

class SetupEnvironment {
public:
    virtual ~SetupEnvironment() = default;

    virtual bool isUserAdministrator() = 0;
    // The Windows version index of the core library (7 Windows 7 ... 13 Windows 10 after build
    // 10586, 14 later).
    virtual int windowsVersionIndex() = 0;
    // A 32-bit Setup on 64-bit Windows.
    virtual bool isWow64() = 0;
    virtual std::uint16_t userUiLanguage() = 0;

    // Through the installed core product's installer API library: true with 0.0.0.0 when there
    // is no usable library.
    virtual bool installedCoreVersion(sys::PackedVersion& version) = 0;
    virtual bool setSoftwareRequiresReboot(bool required) = 0;
    // The versions the registry records for the core software and for a product.
    virtual bool registryCoreVersion(sys::PackedVersion& version) = 0;
    virtual bool registryProductVersion(const std::wstring& name, sys::PackedVersion& version) = 0;

    // The removal of earlier installations; each of its steps logs and goes on.
    virtual void cleanUpEarlierInstallations() = 0;
    virtual bool isRebootNeededNow() = 0;
    // Restarts the machine at once, closing applications; true when the restart was started.
    virtual bool restartSystem() = 0;

    virtual void showMessageBox(const std::wstring& text, const std::wstring& caption,
                                std::uint32_t style) = 0;
    virtual void openUrl(const std::wstring& url) = 0;
    // A progress window with the title and the text, not shown until started.
    virtual std::unique_ptr<ProgressIndicator> makeProgress(const std::wstring& title,
                                                            const std::wstring& text) = 0;
    // The system's wait cursor while the installers run; the cursor it replaced, which
    // restoreCursor brings back.
    virtual void* showWaitCursor() = 0;
    virtual void restoreCursor(void* previous) = 0;
    // Instance ids of the present devices of the "USB" enumerator.
    virtual std::vector<std::wstring> usbDeviceIds() = 0;

    // The package executables and msiexec.
    virtual tk::installer::CommandRunner& commandRunner() = 0;
    // A driver package installer: started with default start-up information in the folder and
    // waited for; false when it could not be started.
    virtual bool runProcess(const std::wstring& commandLine, const std::wstring& folder,
                            std::uint32_t& exitCode) = 0;

    // Windows recognises the file as a program (GetBinaryTypeW).
    virtual bool isProgram(const std::wstring& path) = 0;
    virtual bool isSignedByMaker(const std::wstring& path) = 0;
    virtual bool isSignedFileTrusted(const std::wstring& path) = 0;
};

class SystemSetupEnvironment : public SetupEnvironment {
public:
    bool isUserAdministrator() override;
    int windowsVersionIndex() override;
    bool isWow64() override;
    std::uint16_t userUiLanguage() override;
    bool installedCoreVersion(sys::PackedVersion& version) override;
    bool setSoftwareRequiresReboot(bool required) override;
    bool registryCoreVersion(sys::PackedVersion& version) override;
    bool registryProductVersion(const std::wstring& name, sys::PackedVersion& version) override;
    void cleanUpEarlierInstallations() override;
    bool isRebootNeededNow() override;
    bool restartSystem() override;
    void showMessageBox(const std::wstring& text, const std::wstring& caption,
                        std::uint32_t style) override;
    void openUrl(const std::wstring& url) override;
    std::unique_ptr<ProgressIndicator> makeProgress(const std::wstring& title,
                                                    const std::wstring& text) override;
    void* showWaitCursor() override;
    void restoreCursor(void* previous) override;
    std::vector<std::wstring> usbDeviceIds() override;
    tk::installer::CommandRunner& commandRunner() override;
    bool runProcess(const std::wstring& commandLine, const std::wstring& folder,
                    std::uint32_t& exitCode) override;
    bool isProgram(const std::wstring& path) override;
    bool isSignedByMaker(const std::wstring& path) override;
    bool isSignedFileTrusted(const std::wstring& path) override;
};

} // namespace vx::app::setupInstall
