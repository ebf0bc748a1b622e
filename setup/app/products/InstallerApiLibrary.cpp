/*
 * Loads a checked private copy of the core product's installer API library and calls single
 * entries of it. The constructor takes the path from the registry, copies and verifies the file,
 * loads it, binds the entries by name and initialises it; the destructor undoes this. Each
 * LibraryFunction points back to its library, so an entry is usable only while the module is
 * loaded. The free functions at the end each create a library for one call and fall back to a
 * fixed answer when it is not usable.
 */
#include "setup/app/products/InstallerApiLibrary.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/text/Utf16Text.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "setup/app/files/HeldFile.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/app/files/Signature.h"
#include "setup/app/products/InstalledProducts.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/SystemFacts.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vx::tk::installer {

namespace {

const sys::Logger::Logged& apiLog() {
    static const sys::Logger::Logged logger("InstallerApiLibrary",
                                            "vx::tk::installer::InstallerApiLibrary");
    return logger;
}

using ApiInitialise = int (*)();
using ApiUninitialise = int (*)();
using ApiGetInstalledProductVersion = int (*)(const wchar_t*, std::uint64_t*);
using ApiSetSoftwareRequiresReboot = int (*)(std::int32_t, int);

// The cast checks nothing: the alias given must match the signature of the library's entry. An
// entry that is not usable throws in get(), so callers test usable() first.
template <class Function> Function apiEntry(const LibraryFunction& function) {
    return reinterpret_cast<Function>(function.get());
}

} // namespace

void* LibraryFunction::get() const {
    if (!usable())
        throw std::runtime_error("Function " + name_ + " was not loaded");
    return address_;
}

bool LibraryFunction::usable() const {
    return library_ != nullptr && library_->isLoaded() && address_ != nullptr;
}

// Called again whenever module_ changes. Without a loaded module it clears the address but keeps
// the name, so that get() can still say which function is missing.
void LibraryFunction::bind(const char* name, const InstallerApiLibrary* library) {
    name_ = name;
    library_ = library;
    address_ = library != nullptr && library->isLoaded() && !name_.empty()
                   ? os::findLibraryEntry(library->module_, name_)
                   : nullptr;
}

std::wstring readInstallerApiLocation() {
    os::registry::OwnedKey key;
    if (os::registry::openKeyWide(
            os::registry::hiveKey(os::registry::Hive::LocalMachine), L"SOFTWARE\\Vextrel\\Core",
            os::registry::KeyRead | sys::win32::nativeRegistryViewFlag(), key.receive()) != 0)
        return {};
    // Room for 260 UTF-16 units; a longer text makes the query fail and so gives an empty path,
    // which copyToTempFile refuses.
    std::vector<std::uint8_t> data(520);
    std::uint32_t type = 0;
    auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t result = os::registry::queryValueWide(
        key.get(), L"InstallerApiFileLocation", &type, data.data(), &size);
    key.reset();
    if (result != 0 || type != os::registry::RegSz)
        return {};
    // size now holds the bytes really read, so the unused rest of the buffer is not taken as text.
    return sys::wideFromUtf16Le(data.data(), size, sys::Utf16Zero::EndsText);
}

bool copyToTempFile(const std::wstring& path, std::wstring& copy, HeldFile& held) {
    if (path.empty() || !os::files::exists(path) || os::files::isFolder(path))
        return false;
    // A new folder of our own: a file another user placed or changes cannot be what is loaded.
    std::wstring folder;
    if (!createPrivateFolder(L"VXAPI-", folder))
        return false;
    os::files::deleteAtRestart(folder);
    const std::wstring target = sys::fileNameIn(path, folder);
    if (!os::files::copyFile(path, target, true)) {
        VX_LOG_AT(apiLog(), sys::Logger::Error)
            << "copying " << sys::toNarrow(path) << " failed: err=" << os::lastError();
        return false;
    }
    os::files::deleteAtRestart(target);
    // A copy takes over the read-only attribute of its source, and Windows does not delete a
    // read-only file.
    clearFileAttributes(target, 1);
    // Held from its check until it is loaded, so that the library loaded is the one checked.
    held = HeldFile(target);
    // A copy that cannot be held is refused with the same message as one with a wrong signature,
    // since without the hold the check would say nothing about what is loaded later.
    if (!held.held() || !isSignedByMaker(target)) {
        VX_LOG_AT(apiLog(), sys::Logger::Error)
            << sys::toNarrow(path) << " is not signed by the maker; it is not loaded";
        return false;
    }
    // Set only on success, so the caller's path stays as it was after any failure.
    copy = target;
    return true;
}

InstallerApiLibrary::InstallerApiLibrary() {
    // Gives each entry its name and owner before anything can fail; module_ is still null, so all
    // addresses are null too.
    bindAll();
    std::wstring copy;
    // Lives until the constructor returns, and so past the load below; a shorter life would open a
    // gap between check and load.
    HeldFile held;
    if (!copyToTempFile(readInstallerApiLocation(), copy, held))
        return;
    module_ = os::loadLibraryFile(copy);
    if (module_ == nullptr) {
        VX_LOG_AT(apiLog(), sys::Logger::Error)
            << "loading " << sys::toNarrow(copy) << " failed: err=" << os::lastError();
        return;
    }
    // The second pass finds the addresses, now that isLoaded() is true.
    bindAll();
    if (!vxInitialise.usable() || !vxUninitialise.usable()) {
        VX_LOG_AT(apiLog(), sys::Logger::Error) << "the installer API library lacks its entries";
        // Freed here and not through release(), which would call vxUninitialise although
        // vxInitialise has never run.
        os::freeLibrary(module_);
        module_ = nullptr;
        bindAll();
        return;
    }
    if (apiEntry<ApiInitialise>(vxInitialise)() != 1) {
        VX_LOG_AT(apiLog(), sys::Logger::Error) << "the installer API library did not initialise";
        release();
    }
}

InstallerApiLibrary::~InstallerApiLibrary() {
    release();
}

// Each name must be spelled exactly as the library exports it; an entry that is not found only
// becomes unusable, and just the first two are required by the constructor.
void InstallerApiLibrary::bindAll() {
    vxInitialise.bind("vxInitialise", this);
    vxUninitialise.bind("vxUninitialise", this);
    vxUninstallPackage.bind("vxUninstallPackage", this);
    vxUninstallCore.bind("vxUninstallCore", this);
    vxReadUninstallPackageStatus.bind("vxReadUninstallPackageStatus", this);
    vxWaitOnInstallerOp.bind("vxWaitOnInstallerOp", this);
    vxGetInstalledProductVersion.bind("vxGetInstalledProductVersion", this);
    vxResetSpiAutoRunResults.bind("vxResetSpiAutoRunResults", this);
    vxWriteSpiAutoRunResult.bind("vxWriteSpiAutoRunResult", this);
    vxSetSoftwareRequiresReboot.bind("vxSetSoftwareRequiresReboot", this);
}

// The order matters: vxUninitialise needs the module still loaded, and the last bindAll() runs
// with module_ null, so that no entry keeps an address in the freed library. A second call, as
// from the destructor after a failed initialisation, does nothing.
void InstallerApiLibrary::release() {
    if (!isLoaded())
        return;
    if (vxUninitialise.usable())
        apiEntry<ApiUninitialise>(vxUninitialise)();
    os::freeLibrary(module_);
    module_ = nullptr;
    bindAll();
}

bool getInstalledProductVersion(const std::wstring& upgradeCode, sys::PackedVersion& version) {
    InstallerApiLibrary library;
    if (!library.isLoaded() || !library.vxGetInstalledProductVersion.usable()) {
        version = sys::PackedVersion();
        return true;
    }
    std::uint64_t found = 0;
    // On this path version keeps the caller's value, so it may be read only after a true result.
    if (apiEntry<ApiGetInstalledProductVersion>(library.vxGetInstalledProductVersion)(
            upgradeCode.c_str(), &found) != 1)
        return false;
    version = sys::PackedVersion(found);
    return true;
}

bool getInstalledCoreVersion(sys::PackedVersion& version) {
    return getInstalledProductVersion(sys::toWide(CoreUpgradeCode), version);
}

// Unlike the version query, a missing library counts as a failure here, because the request has
// reached nobody.
bool setSoftwareRequiresReboot(bool required) {
    InstallerApiLibrary library;
    if (!library.isLoaded() || !library.vxSetSoftwareRequiresReboot.usable())
        return false;
    return apiEntry<ApiSetSoftwareRequiresReboot>(library.vxSetSoftwareRequiresReboot)(
               RebootCommandKey, required ? 1 : 0) == 1;
}

} // namespace vx::tk::installer
