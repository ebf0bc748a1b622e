// Letting application packages load the user-mode display libraries.

#include "setup/support/driverinstaller/ShimsDriverInstaller.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/WindowsSecurityIdentifier.h"
#include "core/sys/win32/WindowsVersion.h"
#include "setup/support/win32/SecurableFile.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::tk::driverinstaller {

namespace Logger = sys::Logger;

namespace {

constexpr const wchar_t* UserModeLibraries[] = {L"vxumdfb9.dll", L"vxumdfb10.dll",
                                                L"vxumdfb11.dll"};

} // namespace

// A version that could not be read arrives as 0, which is below Windows 8, so nothing is granted
// then. The result for each file is ignored here: a library that is missing or refuses the change
// is logged and the remaining ones are still tried.
void ShimsDriverInstaller::grantPackageAccess() {
    if (windowsVersion() < sys::win32::Windows8)
        return;
    VX_LOG(Logger::Info) << "letting application packages use the display libraries";
    void* const sid = sys::win32::allApplicationPackagesSid();
    if (sid == nullptr) {
        VX_LOG(Logger::Error) << "application packages' identifier not made";
        return;
    }
    const sys::win32::WindowsSecurityIdentifier packages(sid);
    const auto grantIn = [&](const std::wstring& folder) {
        for (const wchar_t* library : UserModeLibraries)
            grantPackageAccessToFile(library, folder, packages);
    };
    // A 32-bit process on 64-bit Windows has two system folders to cover, so six files are handled
    // there; otherwise it is three files in one folder.
    grantIn(sys::win32::getSystemDirectory(false));
    if (sys::win32::isWow64Process())
        grantIn(sys::win32::getSystemDirectory(true));
}

// Read and execute are granted in two steps so that the log tells which one failed. Nothing is
// rolled back: when execute is refused, the read access granted just before stays. True means that
// both were granted.
bool ShimsDriverInstaller::grantPackageAccessToFile(const std::wstring& name,
                                                    const std::wstring& folder,
                                                    const sys::SecurityIdentifier& sid) {
    sys::win32::SecurableFile file(name, folder);
    if (!file.setAccess(sid, true, sys::AccessRead)) {
        VX_LOG(Logger::Error) << "read access not granted to " << sys::toNarrow(name) << " in "
                              << sys::toNarrow(folder);
        return false;
    }
    if (!file.setAccess(sid, true, sys::AccessExecute)) {
        VX_LOG(Logger::Error) << "execute access not granted to " << sys::toNarrow(name) << " in "
                              << sys::toNarrow(folder);
        return false;
    }
    return true;
}

} // namespace vx::tk::driverinstaller
