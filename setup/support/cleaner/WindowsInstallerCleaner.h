#pragma once
// Removes what Windows Installer keeps in the registry about the maker's earlier products: each
// user's product record with its components, features, patches and upgrade-code entry, the
// cached packages, the registered install folders and the Add/Remove Programs entry. The walks
// only collect (keys, values, files, folders); performRemovals removes what was collected. All
// registry work is done in the 64-bit view.
//
// What it deletes must be the product's alone: a component another product still uses loses
// only the product's reference, folders are matched by their whole path (or a whole part equal to
// the product code), and no folder that is a root, a system folder or above one is deleted.

#include "core/sys/logger/Logged.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "setup/support/registry/RegistryKeyFactory.h"
#include "setup/support/win32/PackedVersion.h"

#include <string>
#include <utility>
#include <vector>

namespace vx::tk::cleaner {

class WindowsInstallerCleaner
    : public virtual sys::win32::registry::WideRegistryKey::DeleteObserver,
      public sys::Logger::Logged {
public:
    WindowsInstallerCleaner();
    ~WindowsInstallerCleaner() override;

    void keyDeleted(const std::wstring& path) override;

    // The maker's product list without "DefaultProduct"; empty when it cannot be read.
    std::vector<std::wstring> productNames() const;
    // Finds the products of the earlier upgrade codes, removes each at once and returns their
    // names.
    std::vector<std::wstring> removeRelatedProducts();
    void scheduleCoreProductRemoval();
    void removeProductByName(const std::wstring& name);
    // For every user, that user's installations of the product not newer than the version.
    bool removeProductForAllUsers(const std::wstring& name, sys::PackedVersion version,
                                  bool skipInstallLocation);
    // Schedules the first Add/Remove Programs entry of that display name.
    bool removeFromArp(const std::wstring& name);
    void performRemovals();

    // What is scheduled, for the callers' logs and tests.
    const std::vector<std::wstring>& keysToDelete() const { return keysToDelete_; }
    const std::vector<std::pair<std::wstring, std::wstring>>& valuesToDelete() const {
        return valuesToDelete_;
    }
    const std::vector<std::wstring>& filesToDelete() const { return filesToDelete_; }
    const std::vector<std::wstring>& directoriesToDelete() const { return directoriesToDelete_; }

private:
    bool removeProductsOfUser(const std::wstring& sid, const std::wstring& name,
                              sys::PackedVersion version, bool skipInstallLocation);
    bool removeUserProduct(const sys::win32::registry::WideRegistryKey& product,
                           const std::wstring& sid, bool skipInstallLocation);
    bool removeComponents(const std::wstring& sid, const std::wstring& code);
    bool removeFeatures(const std::wstring& code);
    bool removePatch(const std::wstring& sid, const std::wstring& patchCode,
                     const std::wstring& code);
    bool removeUpgradeCode(const std::wstring& code);
    bool removeFolders(const std::wstring& text);
    bool readProductCode(const std::wstring& name, std::wstring& code) const;
    // The package goes only once the record that names it is gone.
    void schedulePackage(const std::wstring& package, const std::wstring& record);
    void logUnread(const wchar_t* what, const std::wstring& key,
                   const sys::win32::registry::RegistryException& error) const;

    sys::win32::registry::WideRegistryKeyFactory factory_;
    std::vector<std::wstring> keysToDelete_;
    std::vector<std::pair<std::wstring, std::wstring>> valuesToDelete_;
    std::vector<std::wstring> filesToDelete_;
    std::vector<std::pair<std::wstring, std::wstring>> packageRecords_; // package, record key
    std::vector<std::wstring> directoriesToDelete_;
};

// Whether the text is a product code in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
bool isBracedGuid(const std::wstring& text);

// "<system folder>\msiexec.exe", in quotation marks, then " /qn " (quiet) or " /qb ", " /x ",
// the code, and " /norestart REBOOT=ReallySuppress" or a single blank, for a braced product code;
// empty for anything else, which never reaches a command line. The program goes by its full
// path: by its bare name Windows would first look beside the elevated installer.
std::wstring msiexecRemoveCommand(const std::wstring& productCode, bool quiet = true,
                                  bool suppressReboot = true);

} // namespace vx::tk::cleaner
