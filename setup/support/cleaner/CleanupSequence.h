#pragma once
// The clean-up of earlier installations that the installer runs once, after unpacking its payload
// and before installing. On Windows 10 after build 10586 it sweeps the older generation of the
// software away when any trace of it is found; on Windows 8.1 it removes the older core software
// when the co-installer library knows no core product; elsewhere it changes nothing. Registry
// failures end only the step they hit; any other failure reaches the caller, which then fails
// the installation.

#include "setup/support/win32/PackedVersion.h"

namespace vx::tk::cleaner {

// What the clean-up needs of the installer application, which alone knows the co-installer
// library and its own installer operations. Called on the caller's thread, synchronously.
class IInstallerServices {
public:
    virtual ~IInstallerServices() = default;

    // The core version the co-installer library reports. True with version 0 when the library
    // or its entry is not available; false when the library cannot answer.
    virtual bool queryInstalledCoreVersion(sys::PackedVersion& version) = 0;

    // Uninstalls every installed product of the core upgrade code through the installer's own
    // msiexec operations (flags: 2 when quiet, 4 when suppressReboot), each but the last waited
    // for, the last only when wait is set; stops at the first failure. True when all succeeded.
    // May throw a standard exception, which the clean-up logs and treats as failure.
    virtual bool uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot) = 0;
};

// Reads the Windows version and runs the path for it; returns nothing, whatever happened.
void runCleanupSequence(IInstallerServices& installer);

} // namespace vx::tk::cleaner
