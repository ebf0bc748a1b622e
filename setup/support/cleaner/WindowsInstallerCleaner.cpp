/*
 * Removes what Windows Installer has recorded about products, without running their own uninstall.
 * The methods first read the records and collect registry values, keys, cached packages and
 * folders in shared lists; performRemovals then deletes them in that order and empties the lists.
 * It runs after each related product and again in the destructor, so whatever is only scheduled
 * goes at the latest when the object ends. Reading must come before deleting, because the records
 * name the packages, patches and folders that belong to a product. Most registry failures skip an
 * item or turn the result false instead of stopping the work.
 */
#include "setup/support/cleaner/WindowsInstallerCleaner.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/FileSystem.h"
#include "os/Uuid.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/win32/CaseFold.h"
#include "setup/support/win32/PathText.h"

#include <algorithm>

namespace vx::tk::cleaner {

namespace {

using sys::win32::registry::RegistryException;
using sys::win32::registry::WideRegistryKey;

// KEY_ALL_ACCESS in the 64-bit view, also for the 32-bit installer.
constexpr std::uint32_t InstallerAccess = 0xF013F;
// The value names below an upgrade code are product codes, written in the same form as the sub-key
// names of the Products key, so one can be used to open the other.
constexpr wchar_t ClassesUpgradeCodes[] = L"HKLM\\SOFTWARE\\Classes\\Installer\\UpgradeCodes";
constexpr wchar_t ClassesProducts[] = L"HKLM\\SOFTWARE\\Classes\\Installer\\Products";
constexpr wchar_t ClassesInstaller[] = L"HKLM\\SOFTWARE\\Classes\\Installer";
// Holds one sub-key for each user SID, with that user's Products, Components and Patches below it.
constexpr wchar_t UserData[] =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData";
constexpr wchar_t MachineInstaller[] =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer";
constexpr wchar_t InstallerFolders[] =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders";
constexpr wchar_t Uninstall[] = L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t ProductList[] = L"HKLM\\SOFTWARE\\Vextrel\\Products";
// Passed as the version limit when a product is removed by name alone, so that in practice the
// version test keeps nothing back.
constexpr sys::PackedVersion InstallerEveryVersion(99, 99, 9999, 9999);

// Whether a registered folder is the one meant: the same whole path, or, for a product code,
// a path with a part that is that code.
bool folderMatches(const std::wstring& folder, const std::wstring& text) {
    // An empty normalized text must not count as equal, or it would match a registered folder that
    // also normalizes to nothing.
    const std::wstring wanted = sys::foldCase(normalizedFolder(text));
    if (!wanted.empty() && sys::foldCase(normalizedFolder(folder)) == wanted)
        return true;
    if (!isBracedGuid(text))
        return false;
    const std::wstring path = sys::foldCase(folder);
    const std::wstring code = sys::foldCase(text);
    // The code must fill a whole part of the path: it matches in C:\Cache\{code}\x but not in
    // C:\Cache\old{code}. After a hit with wrong neighbours the search goes on one character
    // further.
    for (std::size_t at = path.find(code); at != std::wstring::npos; at = path.find(code, at + 1)) {
        const std::size_t end = at + code.size();
        if ((at == 0 || path[at - 1] == L'\\') && (end == path.size() || path[end] == L'\\'))
            return true;
    }
    return false;
}

// A cached package is a .msi or .msp file directly in the Windows Installer folder; any other
// path read from the records names a file that is not the installer's to delete.
bool isCachedPackage(const std::wstring& path) {
    const std::wstring file = sys::foldCase(path);
    const std::wstring cache = sys::foldCase(os::files::windowsFolder()) + L"\\installer\\";
    // With the cache at c:\windows\installer\, the file 1a2b.msi directly inside passes, while
    // sub\1a2b.msi fails on the extra backslash. The length test demands at least one character
    // before the four of the extension, and so also keeps the substr below in range.
    if (file.size() <= cache.size() + 4 || file.compare(0, cache.size(), cache) != 0 ||
        file.find(L'\\', cache.size()) != std::wstring::npos ||
        file.find(L"..") != std::wstring::npos)
        return false;
    const std::wstring extension = file.substr(file.size() - 4);
    return extension == L".msi" || extension == L".msp";
}

} // namespace

bool isBracedGuid(const std::wstring& text) {
    // 38 characters are the 36 of a GUID with its hyphens plus the two braces. The size is tested
    // first, so front and back are not called on an empty string.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    std::string inner;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        // Without this test the cast to char would drop the upper bits: the character 0x0131 would
        // become 0x31, the digit 1, and a wrong text could pass as a GUID.
        if (static_cast<std::uint32_t>(text[i]) >= 0x80)
            return false;
        inner.push_back(static_cast<char>(text[i]));
    }
    std::uint8_t bytes[16] = {};
    return os::uuid::fromString(inner, bytes);
}

std::wstring msiexecRemoveCommand(const std::wstring& productCode, bool quiet,
                                  bool suppressReboot) {
    // The code goes into the command line without quotation marks, so only a braced GUID is let
    // through. Callers must treat the empty result as no command to run.
    if (!isBracedGuid(productCode))
        return {};
    return L"\"" + sys::joinPath(os::files::systemFolder(false), L"msiexec.exe") + L"\"" +
           (quiet ? L" /qn " : L" /qb ") + L" /x " + productCode +
           (suppressReboot ? L" /norestart REBOOT=ReallySuppress" : L" ");
}

WindowsInstallerCleaner::WindowsInstallerCleaner()
    : Logged("WindowsInstallerCleaner"), factory_(InstallerAccess) {}

// Carries out what is still scheduled. Methods such as removeFromArp and
// scheduleCoreProductRemoval only fill the lists, so for them this is the moment of deletion
// unless performRemovals ran before.
WindowsInstallerCleaner::~WindowsInstallerCleaner() {
    performRemovals();
}

void WindowsInstallerCleaner::keyDeleted(const std::wstring&) {}

std::vector<std::wstring> WindowsInstallerCleaner::productNames() const {
    try {
        std::vector<std::wstring> names = factory_.open(ProductList).subKeys()->names();
        // The DefaultProduct sub-key is left out of the product names. A list that cannot be read
        // gives no names at all.
        names.erase(std::remove(names.begin(), names.end(), L"DefaultProduct"), names.end());
        return names;
    } catch (const RegistryException&) {
        return {};
    }
}

// Goes from the known upgrade codes to the products registered under them, and from each product's
// name to its removal. The result holds the names of the products found, whether or not their
// removal succeeded.
std::vector<std::wstring> WindowsInstallerCleaner::removeRelatedProducts() {
    std::vector<std::wstring> found;
    try {
        const WideRegistryKey upgradeCodes = factory_.open(ClassesUpgradeCodes);
        // An empty entry ends the table early, so codes placed after one would not be used.
        for (const wchar_t* code : config::PackedUpgradeCodes) {
            if (*code == L'\0')
                break;
            try {
                if (!upgradeCodes.hasSubKey(code))
                    continue;
                const WideRegistryKey products = factory_.open(ClassesProducts);
                const auto values = upgradeCodes.openSubKey(code).values();
                for (const auto& value : *values) {
                    std::wstring productName;
                    try {
                        productName =
                            products.openSubKey(value.name()).value(L"ProductName").asString();
                    } catch (const sys::win32::registry::KeyDoesNotExistException&) {
                        // The upgrade code still lists a product that has no product key, so both
                        // copies of the upgrade code are scheduled. They wait for the next
                        // performRemovals. Scheduling them twice does no harm, because a key that
                        // is already gone is skipped there.
                        keysToDelete_.push_back(std::wstring(MachineInstaller) +
                                                L"\\UpgradeCodes\\" + code);
                        keysToDelete_.push_back(std::wstring(ClassesUpgradeCodes) + L"\\" + code);
                        continue;
                    } catch (const sys::win32::registry::CannotReadValueException&) {
                        // The removal works by product name, so a product whose name cannot be
                        // read is passed over.
                        continue;
                    }
                    found.push_back(productName);
                    removeProductByName(productName);
                    // Deleting after each product keeps the counts in removeUpgradeCode and
                    // removeComponents true. With products A and B under one upgrade code, A sees
                    // two values and drops its own, then B sees one and drops the key. If both
                    // were only scheduled, each would see two and an empty key would remain.
                    performRemovals();
                }
            } catch (const RegistryException&) {
                continue;
            }
        }
    } catch (const RegistryException&) {
    }
    return found;
}

// Schedules registry keys only, no folders or cached packages. Products are found in two ways,
// through the upgrade code and by their name, so the same key may be scheduled twice.
void WindowsInstallerCleaner::scheduleCoreProductRemoval() {
    try {
        const std::wstring upgradePath =
            std::wstring(ClassesUpgradeCodes) + L"\\" + config::CorePackedUpgradeCode.text;
        // If the upgrade code cannot be opened, the exception leaves the whole block, and the
        // search by product name below is not made either.
        const WideRegistryKey upgrade = factory_.open(upgradePath);
        const auto codes = upgrade.values();
        for (const auto& value : *codes)
            keysToDelete_.push_back(std::wstring(ClassesProducts) + L"\\" + value.name());
        keysToDelete_.push_back(upgradePath);
        const auto products = factory_.open(ClassesProducts).subKeys();
        for (const WideRegistryKey& product : products->keys) {
            // A product without a readable name is skipped by the inner handler; otherwise it
            // would end the search for the remaining ones.
            try {
                if (product.value(L"ProductName").asString() == config::CoreProductName)
                    keysToDelete_.push_back(product.path());
            } catch (const RegistryException&) {
            }
        }
    } catch (const RegistryException&) {
    }
}

void WindowsInstallerCleaner::removeProductByName(const std::wstring& name) {
    std::wstring code;
    // Only products in the maker's own list have a code here. It finds registered folders that
    // have the code as a part of their path, and the product records are handled even when there
    // is no code.
    if (readProductCode(name, code))
        removeFolders(code);
    removeProductForAllUsers(name, InstallerEveryVersion, false);
}

bool WindowsInstallerCleaner::removeProductForAllUsers(const std::wstring& name,
                                                       sys::PackedVersion version,
                                                       bool skipInstallLocation) {
    std::vector<std::wstring> users;
    try {
        users = factory_.open(UserData).subKeys()->names();
    } catch (const RegistryException&) {
        return false;
    }
    bool all = true;
    // The call stands before "&& all" so that a failure for one user does not short-circuit the
    // work for the next. The same order is used for the results below.
    for (const std::wstring& sid : users)
        all = removeProductsOfUser(sid, name, version, skipInstallLocation) && all;
    return all;
}

bool WindowsInstallerCleaner::removeProductsOfUser(const std::wstring& sid,
                                                   const std::wstring& name,
                                                   sys::PackedVersion version,
                                                   bool skipInstallLocation) {
    std::unique_ptr<WideRegistryKey::SubKeyList> products;
    try {
        // A user without a readable Products key makes the overall result false, although the
        // other users are still handled.
        products = factory_.open(UserData).openSubKey(sid + L"\\Products").subKeys();
    } catch (const RegistryException&) {
        return false;
    }
    bool all = true;
    for (const WideRegistryKey& product : products->keys) {
        try {
            if (!product.hasSubKey(L"InstallProperties"))
                continue;
            const WideRegistryKey properties = product.openSubKey(L"InstallProperties");
            if (properties.value(L"DisplayName").asString() != name)
                continue;
            sys::PackedVersion installed;
            // Only a version that is present, parses and is strictly higher keeps the product. A
            // missing or malformed version does not, and neither does one equal to the limit.
            if (properties.hasValue(L"DisplayVersion") &&
                sys::parseVersionQuad(properties.value(L"DisplayVersion").asString(), installed) &&
                installed > version)
                continue;
        } catch (const RegistryException&) {
            // A product whose properties cannot be read is left alone and does not turn the result
            // false.
            continue;
        }
        all = removeUserProduct(product, sid, skipInstallLocation) && all;
    }
    return all;
}

// Collects everything that hangs on one product of one user. False does not mean that nothing was
// scheduled: a product without a Features key, for example, already makes it false while the rest
// still goes.
bool WindowsInstallerCleaner::removeUserProduct(const WideRegistryKey& product,
                                                const std::wstring& sid, bool skipInstallLocation) {
    const std::wstring code = product.name();
    bool all = true;
    const std::wstring record = std::wstring(UserData) + L"\\" + sid + L"\\Products\\" + code;
    if (!skipInstallLocation) {
        try {
            const std::wstring location =
                product.openSubKey(L"InstallProperties").value(L"InstallLocation").asString();
            // The record may be anyone's: only a folder of the maker's goes.
            if (!location.empty() && isMakerFolder(location)) {
                directoriesToDelete_.push_back(location);
                // Besides the folder itself, this finds the Windows Installer folder registrations
                // with the same path, so that no entry is left pointing at a deleted folder.
                all = removeFolders(location) && all;
            } else if (!location.empty()) {
                VX_LOG(sys::Logger::Error) << "refused to delete " << sys::wideText(location)
                                           << ": not one of the maker's own folders";
            }
        } catch (const RegistryException& error) {
            logUnread(L"InstallLocation", record, error);
        }
    }
    try {
        // The package path has to be read now, because the key holding it is scheduled further
        // down. The record path goes along with it, so that performRemovals can tell whether that
        // key really went.
        const std::wstring package =
            product.openSubKey(L"InstallProperties").value(L"LocalPackage").asString();
        if (!package.empty())
            schedulePackage(package, record);
    } catch (const RegistryException& error) {
        logUnread(L"LocalPackage", record, error);
    }
    all = removeComponents(sid, code) && all;
    all = removeFeatures(code) && all;
    if (product.hasSubKey(L"Patches")) {
        try {
            // The patch names come from the product's own key, but removePatch decides for each
            // whether the user's shared patch record may go.
            for (const std::wstring& patch : product.openSubKey(L"Patches").subKeys()->names())
                all = removePatch(sid, patch, code) && all;
        } catch (const RegistryException& error) {
            logUnread(L"Patches", record, error);
        }
    }
    keysToDelete_.push_back(record);
    keysToDelete_.push_back(std::wstring(ClassesProducts) + L"\\" + code);
    all = removeUpgradeCode(code) && all;
    return all;
}

// Component keys hold one value per product that uses them, named by the product code. The method
// looks through all components of the user, since the product's own record is not asked which ones
// it has.
bool WindowsInstallerCleaner::removeComponents(const std::wstring& sid, const std::wstring& code) {
    std::unique_ptr<WideRegistryKey::SubKeyList> components;
    try {
        components = factory_.open(UserData).openSubKey(sid + L"\\Components").subKeys();
    } catch (const RegistryException&) {
        return false;
    }
    for (const WideRegistryKey& component : components->keys) {
        std::vector<std::wstring> users;
        try {
            const auto values = component.values();
            for (const auto& value : *values)
                users.push_back(value.name());
        } catch (const RegistryException&) {
            continue;
        }
        if (std::find(users.begin(), users.end(), code) == users.end())
            continue;
        // A component another product still uses keeps its key; only this product's
        // reference goes.
        if (users.size() == 1)
            keysToDelete_.push_back(component.path());
        else
            valuesToDelete_.emplace_back(component.path(), code);
    }
    return true;
}

bool WindowsInstallerCleaner::removeFeatures(const std::wstring& code) {
    try {
        // False here means there was nothing to schedule or the key could not be read; the two
        // cases are not told apart.
        if (!factory_.open(ClassesInstaller).openSubKey(L"Features").hasSubKey(code))
            return false;
    } catch (const RegistryException&) {
        return false;
    }
    keysToDelete_.push_back(std::wstring(ClassesInstaller) + L"\\Features\\" + code);
    return true;
}

bool WindowsInstallerCleaner::removePatch(const std::wstring& sid, const std::wstring& patchCode,
                                          const std::wstring& code) {
    const std::wstring record = std::wstring(UserData) + L"\\" + sid + L"\\Patches\\" + patchCode;
    try {
        const WideRegistryKey patches = factory_.open(UserData).openSubKey(sid + L"\\Patches");
        // A patch that has no record for this user needs no work and counts as success.
        if (!patches.hasSubKey(patchCode))
            return true;
        // A patch that other products of the user have applied stays theirs: only this
        // product's own reference, below its product key, goes.
        const auto products = factory_.open(UserData).openSubKey(sid + L"\\Products").subKeys();
        for (const WideRegistryKey& other : products->keys) {
            // The product being removed is left out of the comparison, since its own reference
            // would otherwise always keep the patch.
            if (other.name() != code && other.hasSubKey(L"Patches\\" + patchCode)) {
                VX_LOG(sys::Logger::Info)
                    << "patch " << sys::wideText(patchCode) << " kept: product "
                    << sys::wideText(other.name()) << " uses it too";
                return true;
            }
        }
        // The inner handler lets the patch keys be scheduled even when the package path cannot be
        // read; only the cached file is then left behind.
        try {
            const std::wstring package =
                patches.openSubKey(patchCode).value(L"LocalPackage").asString();
            if (!package.empty())
                schedulePackage(package, record);
        } catch (const RegistryException& error) {
            logUnread(L"LocalPackage", record, error);
        }
    } catch (const RegistryException& error) {
        logUnread(L"Patches", record, error);
        return false;
    }
    keysToDelete_.push_back(record);
    keysToDelete_.push_back(std::wstring(ClassesInstaller) + L"\\Patches\\" + patchCode);
    return true;
}

// Finds the upgrade code by looking for a value named like the product code, and stops at the
// first one. The machine key and the Classes key are changed alike, but the count that decides
// between value and key comes from the machine key.
bool WindowsInstallerCleaner::removeUpgradeCode(const std::wstring& code) {
    try {
        const auto upgradeCodes =
            factory_.open(MachineInstaller).openSubKey(L"UpgradeCodes").subKeys();
        for (const WideRegistryKey& upgrade : upgradeCodes->keys) {
            if (!upgrade.hasValue(code))
                continue;
            const std::wstring machine =
                std::wstring(MachineInstaller) + L"\\UpgradeCodes\\" + upgrade.name();
            const std::wstring classes = std::wstring(ClassesUpgradeCodes) + L"\\" + upgrade.name();
            // The other products of the upgrade code keep their entries, so that their next
            // version still finds them to upgrade.
            if (upgrade.values()->size() > 1) {
                valuesToDelete_.emplace_back(machine, code);
                valuesToDelete_.emplace_back(classes, code);
            } else {
                keysToDelete_.push_back(machine);
                keysToDelete_.push_back(classes);
            }
            return true;
        }
    } catch (const RegistryException& error) {
        logUnread(L"UpgradeCodes", MachineInstaller, error);
    }
    return false;
}

bool WindowsInstallerCleaner::removeFolders(const std::wstring& text) {
    // Nothing to look for counts as success, so a product without a location does not spoil the
    // caller's result.
    if (text.empty())
        return true;
    try {
        const auto values = factory_.open(InstallerFolders).values();
        for (const auto& value : *values) {
            if (!folderMatches(value.name(), text))
                continue;
            // The value's name is the folder path itself. The registration and the folder are
            // scheduled together, and performRemovals checks the folder again before deleting it.
            valuesToDelete_.emplace_back(InstallerFolders, value.name());
            directoriesToDelete_.push_back(value.name());
        }
    } catch (const RegistryException&) {
        return false;
    }
    return true;
}

// Schedules the first uninstall entry whose display name equals the text exactly, letter case
// included. True means an entry was scheduled, not that it has been deleted.
bool WindowsInstallerCleaner::removeFromArp(const std::wstring& name) {
    try {
        const auto entries = factory_.open(Uninstall).subKeys();
        for (const WideRegistryKey& entry : entries->keys) {
            try {
                if (entry.value(L"DisplayName").asString() != name)
                    continue;
            } catch (const RegistryException&) {
                continue;
            }
            keysToDelete_.push_back(std::wstring(Uninstall) + L"\\" + entry.name());
            return true;
        }
    } catch (const RegistryException&) {
    }
    return false;
}

// An absent product, an unreadable value and an empty code all give false, so after true the code
// is not empty.
bool WindowsInstallerCleaner::readProductCode(const std::wstring& name, std::wstring& code) const {
    try {
        const WideRegistryKey list = factory_.open(ProductList);
        if (!list.hasSubKey(name))
            return false;
        code = list.openSubKey(name).value(L"ProductCode").asString();
        return !code.empty();
    } catch (const RegistryException&) {
        return false;
    }
}

// Fills both lists together. A package put into filesToDelete_ alone would be deleted without the
// check that its record is gone.
void WindowsInstallerCleaner::schedulePackage(const std::wstring& package,
                                              const std::wstring& record) {
    filesToDelete_.push_back(package);
    packageRecords_.emplace_back(package, record);
}

void WindowsInstallerCleaner::logUnread(const wchar_t* what, const std::wstring& key,
                                        const RegistryException& error) const {
    VX_LOG(sys::Logger::Debug) << sys::toNarrow(what) << " of " << sys::wideText(key)
                               << " not read: " << errorText(error.getErrorCode());
}

// Empties the lists as it goes, so a later run, such as the one in the destructor, does not repeat
// the work. A value, key or file that cannot be deleted is logged and the next one is tried.
void WindowsInstallerCleaner::performRemovals() {
    // The records go first: a package whose record stays is what Windows Installer still needs
    // to repair or remove that product.
    for (const auto& [keyPath, valueName] : valuesToDelete_) {
        try {
            factory_.open(keyPath).value(valueName).remove();
        } catch (const RegistryException& error) {
            VX_LOG(sys::Logger::Warn)
                << "value " << sys::wideText(valueName) << " of " << sys::wideText(keyPath)
                << " not deleted: " << errorText(error.getErrorCode());
        }
    }
    valuesToDelete_.clear();
    for (const std::wstring& keyPath : keysToDelete_) {
        try {
            // A key may be gone by now because it was scheduled twice or lay below a key deleted
            // earlier; that is no failure and needs no warning.
            if (factory_.exists(keyPath))
                factory_.open(keyPath).deleteKeyTree(this);
        } catch (const RegistryException& error) {
            VX_LOG(sys::Logger::Warn)
                << sys::wideText(keyPath) << " not deleted: " << errorText(error.getErrorCode());
        }
    }
    keysToDelete_.clear();
    for (const std::wstring& file : filesToDelete_) {
        // The path comes from a registry value, so it is checked here, just before deletion,
        // whichever method scheduled it.
        if (!isCachedPackage(file)) {
            VX_LOG(sys::Logger::Error) << "refused to delete " << sys::wideText(file)
                                       << ": not a cached installer package";
            continue;
        }
        const auto record = std::find_if(packageRecords_.begin(), packageRecords_.end(),
                                         [&](const auto& entry) { return entry.first == file; });
        // The record still exists if its deletion failed above. The file is then kept, because a
        // record that points to a missing package could no longer be used for repair or removal.
        if (record != packageRecords_.end() && factory_.exists(record->second)) {
            VX_LOG(sys::Logger::Warn)
                << "cached package " << sys::wideText(file) << " kept: its record "
                << sys::wideText(record->second) << " is still there";
            continue;
        }
        if (!os::files::deleteFile(file)) {
            VX_LOG(sys::Logger::Warn) << "cached package not deleted: " << sys::wideText(file)
                                      << ": " << errorText(os::lastError());
        }
    }
    filesToDelete_.clear();
    // Cleared only after the file loop, which needs the pairs to find the record of each package.
    packageRecords_.clear();
    for (const std::wstring& folder : directoriesToDelete_) {
        const std::wstring path = normalizedFolder(folder);
        // A folder text that normalizes to nothing names no folder and is dropped without a log
        // line.
        if (path.empty())
            continue;
        // The last check before a whole tree is deleted. It covers folders from install locations
        // and from the Windows Installer registrations alike.
        if (isProtectedFolder(path)) {
            VX_LOG(sys::Logger::Error)
                << "refused to delete " << sys::wideText(path) << ": a root or system folder";
            continue;
        }
        deleteFolderTreeLogged(path, *this);
    }
    directoriesToDelete_.clear();
}

} // namespace vx::tk::cleaner
