#pragma once
// The installed core product's installer API library, which Setup asks for the installed core
// version and tells that the software requires a restart. The library is never loaded where it
// lies: it is copied into a fresh folder only the system and the administrators can write, its
// signature is verified there (trusted, and signed by the maker), and only then is the copy
// loaded. Each operation below binds, calls and releases the library on its own.

#include "os/DynamicLibrary.h"
#include "setup/app/files/HeldFile.h"
#include "setup/support/win32/PackedVersion.h"

#include <string>

namespace vx::tk::installer {

// The value both sides agree on for vxSetSoftwareRequiresReboot.
inline constexpr std::int32_t RebootCommandKey = 0x56585242;

class InstallerApiLibrary;

// One bound entry of the library.
class LibraryFunction {
public:
    // The entry's address; std::runtime_error "Function <name> was not loaded" when unusable.
    void* get() const;
    bool usable() const;

private:
    friend class InstallerApiLibrary;
    void bind(const char* name, const InstallerApiLibrary* library);

    void* address_ = nullptr;
    std::string name_;
    const InstallerApiLibrary* library_ = nullptr;
};

class InstallerApiLibrary {
public:
    // Finds, copies, verifies, loads, binds and initialises the library; a missing or failing
    // library (logged) leaves the binding not loaded. Never throws.
    InstallerApiLibrary();
    ~InstallerApiLibrary();
    InstallerApiLibrary(const InstallerApiLibrary&) = delete;
    InstallerApiLibrary& operator=(const InstallerApiLibrary&) = delete;

    bool isLoaded() const { return module_ != nullptr; }

    LibraryFunction vxInitialise;
    LibraryFunction vxUninitialise;
    LibraryFunction vxUninstallPackage;
    LibraryFunction vxUninstallCore;
    LibraryFunction vxReadUninstallPackageStatus;
    LibraryFunction vxWaitOnInstallerOp;
    LibraryFunction vxGetInstalledProductVersion;
    LibraryFunction vxResetSpiAutoRunResults;
    LibraryFunction vxWriteSpiAutoRunResult;
    LibraryFunction vxSetSoftwareRequiresReboot;

private:
    friend class LibraryFunction;
    void bindAll();
    void release();

    os::LibraryHandle module_ = nullptr;
};

// "InstallerApiFileLocation" of HKLM\SOFTWARE\Vextrel\Core (the 64-bit view on 64-bit
// Windows); empty when it cannot be read.
std::wstring readInstallerApiLocation();

// The library copied into a new private folder (createPrivateFolder), its read-only bit cleared
// and the copy held against change from its check on; false (logged) when the source is no file,
// the copy fails, or the copy is not trusted and signed by the maker.
bool copyToTempFile(const std::wstring& path, std::wstring& copy, HeldFile& held);

// True with version 0 when there is no usable library or entry; false when the library answers
// that the product is not there.
bool getInstalledProductVersion(const std::wstring& upgradeCode, sys::PackedVersion& version);
bool getInstalledCoreVersion(sys::PackedVersion& version);
// True only when the library accepted it.
bool setSoftwareRequiresReboot(bool required);

} // namespace vx::tk::installer
