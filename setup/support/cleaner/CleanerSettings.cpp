/*
 * Erases what earlier installations left in the installer records, the registry, the environment
 * and two folders. The methods of Cleaner here can be called separately, but one order matters:
 * the old install folder is looked up through the ConfigRoot value under the company keys, and
 * removeCompanyKeys deletes those keys. removeOldInstallFolder must therefore run before
 * removeOldSettings to see a recorded folder; afterwards only the fixed folder names are tried.
 * Registry errors are logged or passed over, so that one locked key does not end the sweep.
 */
#include "setup/support/cleaner/Cleaner.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Wow64.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/RemoveCoreKeyLink.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/RegistryUtilities.h"

#include <iostream>

namespace vx::tk::cleaner {

namespace {

using sys::win32::registry::RegistryException;
using sys::win32::registry::WideRegistryKey;
using sys::win32::registry::WideRegistryKeyFactory;

// The two masks differ only in the bits 0x200 and 0x100, which select the 32-bit and the 64-bit
// registry view. ReadAccess carries neither, so it reads the view that is native to the process.
constexpr std::uint32_t AllAccess32 = 0xF023F;
constexpr std::uint32_t AllAccess64 = 0xF013F;
constexpr std::uint32_t ReadAccess = 0x20019;

// Logs every key the sweep deletes.
class CleanerDeleteObserver : public WideRegistryKey::DeleteObserver {
public:
    explicit CleanerDeleteObserver(const Cleaner& cleaner) : cleaner_(cleaner) {}
    void keyDeleted(const std::wstring& path) override {
        VX_LOG_AT(cleaner_, sys::Logger::Verbose) << "deleted " << sys::wideText(path);
    }

private:
    // Borrowed, not owned: the observer lives only within one deleteKeyTreeLogged call, and the
    // cleaner outlives it.
    const Cleaner& cleaner_;
};

// The key in the 32-bit view and then in the 64-bit one (on 32-bit Windows the same key, gone
// after the first pass).
void deleteKeyTreeLogged(const std::wstring& path, const Cleaner& cleaner) {
    CleanerDeleteObserver observer(cleaner);
    for (const std::uint32_t access : {AllAccess32, AllAccess64}) {
        const WideRegistryKeyFactory factory(access);
        try {
            // Looking first keeps an absent key, the usual case for most users and views, from
            // being logged as a failure.
            if (factory.exists(path))
                factory.open(path).deleteKeyTree(&observer);
        } catch (const RegistryException& error) {
            VX_LOG_AT(cleaner, sys::Logger::Warn)
                << sys::wideText(path) << " not deleted: " << errorText(error.getErrorCode());
            return;
        }
    }
}

bool isFolderOnDisk(const std::wstring& path) {
    return os::files::isFolder(path);
}

} // namespace

// The old service is stopped before its products' records are touched. Each name then goes through
// removal by name, removal of its listing and performRemovals before the next name is taken up.
void Cleaner::removeInstallerRegistrations() {
    WindowsInstallerCleaner installer;
    stopOldService();
    std::vector<std::wstring> names = installer.productNames();
    // Added last, so the core product is handled after the names the installer cleaner supplies.
    names.push_back(config::CoreProductName);
    for (const std::wstring& name : names) {
        VX_LOG(sys::Logger::Info) << "removing the installer records of " << sys::wideText(name);
        installer.removeProductByName(name);
        installer.removeFromArp(name);
        installer.performRemovals();
    }
    const std::vector<std::wstring> related = installer.removeRelatedProducts();
    if (!related.empty()) {
        VX_LOG(sys::Logger::Info) << related.size() << " related products removed";
        for (const std::wstring& name : related)
            installer.removeFromArp(name);
    }
    // Called even when no related product was found. The core product's scheduled removal comes
    // after it and has a performRemovals call of its own.
    installer.performRemovals();
    installer.scheduleCoreProductRemoval();
    installer.performRemovals();
}

// The variable is removed for the users and for the machine before the change is broadcast, so one
// announcement covers both. A failed broadcast is only logged, since the stored values have been
// dealt with by then.
void Cleaner::removeOldSettings() {
    VX_LOG(sys::Logger::Info) << "removing old settings";
    removeCompanyKeys();
    sys::win32::removeUserEnvironmentVariables(L"VextrelConfigRoot");
    sys::win32::removeMachineEnvironmentVariable(L"VextrelConfigRoot");
    if (!sys::win32::broadcastEnvironmentChange())
        VX_LOG(sys::Logger::Warn) << "the environment change was not announced: err="
                                  << os::lastError();
}

// The core link is taken away before the key trees are deleted. If that fails, the message is
// printed and the trees are still worked through.
void Cleaner::removeCompanyKeys() {
    try {
        installer::removeCoreKeyLink();
    } catch (const sys::Exception& error) {
        std::cout << "Failed to remove core link: " << sys::wideText(error.message()) << std::endl;
    }
    for (const wchar_t* company : config::CompanyNames) {
        const std::wstring sub = std::wstring(L"\\SOFTWARE\\") + company;
        deleteKeyTreeLogged(L"HKLM" + sub, *this);
        deleteKeyTreeLogged(L"HKCU" + sub, *this);
        try {
            const WideRegistryKeyFactory reader(ReadAccess);
            // HKU lists the user hives that are loaded at this moment. The current user's hive is
            // among them under its own name, so its key is usually gone already through HKCU, and
            // the existence check passes over it.
            for (const std::wstring& user : reader.open(L"HKU").subKeys()->names())
                deleteKeyTreeLogged(L"HKU\\" + user + sub, *this);
        } catch (const RegistryException& error) {
            VX_LOG(sys::Logger::Warn)
                << "users' keys not listed: " << errorText(error.getErrorCode());
        }
    }
}

// When several companies have a ConfigRoot, the last one in table order wins. A company key that
// lacks the value raises an exception, which is swallowed here and leaves the root found so far in
// place. Empty when none is recorded.
std::wstring readOldConfigRoot() {
    const WideRegistryKeyFactory reader(ReadAccess);
    std::wstring root;
    for (const wchar_t* company : config::CompanyNames) {
        try {
            const WideRegistryKey software = reader.open(L"HKLM\\Software");
            if (software.hasSubKey(company))
                root = software.openSubKey(company).value(L"ConfigRoot").asString();
        } catch (const RegistryException&) {
        }
    }
    return root;
}

// A recorded root is returned as it stands, without a look at the disk. The fixed folder names are
// tried only when nothing is recorded, and the first one that exists is taken; the result is empty
// when none does.
std::wstring findOldInstallFolder() {
    const std::wstring root = readOldConfigRoot();
    if (!root.empty())
        return root;
    // The program files folder a 32-bit program is given.
    bool wow64 = false;
    os::isWow64Process(wow64);
    // The first two characters of the Windows folder are its drive: C:\Windows gives C:, and under
    // WOW64 the result is C:\Program Files (x86).
    const std::wstring programFiles = os::files::windowsFolder().substr(0, 2) +
                                      (wow64 ? L"\\Program Files (x86)" : L"\\Program Files");
    for (const wchar_t* name : config::OldInstallFolders) {
        const std::wstring folder = sys::joinPath(programFiles, name);
        if (isFolderOnDisk(folder))
            return folder;
    }
    return {};
}

void Cleaner::removeOldInstallFolder() {
    // The folder may come from the registry: it is deleted only when it is one of ours.
    removeFolderTree(findOldInstallFolder(), true);
}

// This path is put together here and not read from the registry, so the restriction that
// removeOldInstallFolder asks for is switched off.
void Cleaner::removeGraphicsFolder() {
    removeFolderTree(os::files::windowsFolder().substr(0, 2) + L"\\Program Files\\Vextrel Graphics",
                     false);
}

} // namespace vx::tk::cleaner
