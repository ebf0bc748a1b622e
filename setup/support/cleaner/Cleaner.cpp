/*
 * Runs the clean-up as a fixed series of steps, with file system redirection off from the first to
 * the last. The bus driver package goes first; then the version limit is lifted for the rest,
 * devices are removed before the driver packages, and files, services, registrations and folders
 * follow. The limit is held twice, here and in setupApi_, and both must change together. Driver
 * work is handed to setupApi_, and folders pass the checks of removeFolderTree before they are
 * deleted.
 */
#include "setup/support/cleaner/Cleaner.h"

#include "core/sys/text/StringUtils.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/cleaner/NvidiaApi.h"

#include "os/DriverStore.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Wow64.h"

#include <exception>
#include <vector>

namespace vx::tk::cleaner {

namespace {
// All 64 bits set is the highest packed version, so no file or driver counts as newer than the
// limit.
constexpr std::uint64_t CleanerEveryVersion = ~0ull;

// The 32-bit installer sees SysWOW64 as its system folder unless redirection is off; with it
// off the native system folder is reached, and the 32-bit files through SysWOW64 by name. Turned
// back on however the sweep ends: the rest of the installer runs on this thread.
class RedirectionOff {
public:
    RedirectionOff() : off_(os::disableFileSystemRedirection(state_)) {}
    ~RedirectionOff() {
        // There is a state to restore only when switching off succeeded.
        if (off_)
            os::revertFileSystemRedirection(state_);
    }
    // A copy would turn redirection back on a second time, and too early if it ended first.
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

private:
    // Must stay declared before off_. Members are initialised in this order, and the call that
    // sets off_ writes into state_; the other way round, the null here would overwrite the saved
    // state.
    void* state_ = nullptr;
    bool off_;
};
} // namespace

Cleaner::Cleaner(sys::PackedVersion version, const std::string& name)
    : Logged(name), maximumVersion_(version), setupApi_(version, name) {}

void Cleaner::cleanAll() {
    const RedirectionOff redirection;
    removeBusDriverPackage();
    // Up to here the limit is the constructor's, and it still is for a caller who runs single
    // steps without cleanAll.
    maximumVersion_ = sys::PackedVersion(CleanerEveryVersion);
    setupApi_.setMaximumVersion(maximumVersion_);
    removeUsbDevices("all");
    for (const int kind : {0, 1, 2, 4, 3, 5, 6})
        removeDriverPackages(kind);
    removeOldSystemFiles();
    stopOldService();
    removeProgramDataFolder();
    removeInstallerRegistrations();
    removeOldSettings();
    removeServicesAndFilters();
    removeUserAgentProfile();
    removeOldInstallFolder();
    removeGraphicsFolder();
}

// Uninstalling needs the name under which Windows published the package, which its driver store
// folder does not show. Copying the INF again yields that name as the destination path, and the
// package is then uninstalled by it. When several folders match, the first one found is handled.
void Cleaner::removeBusDriverPackage() {
    const std::wstring store = driverStoreRepositoryPath();
    const std::vector<os::files::Entry> found = os::files::findEntries(store, L"vxcdbus*");
    if (found.empty()) {
        VX_LOG(sys::Logger::Debug) << "no bus driver package in the driver store";
        return;
    }
    const std::wstring inf = store + L"\\" + found.front().name + L"\\vxcdbus.inf";
    VX_LOG(sys::Logger::Debug) << "bus driver package " << sys::wideText(inf);
    std::wstring destination;
    if (!os::drivers::copyOemInf(inf, destination)) {
        // The package stays: its folder belongs to the driver store, which only the store's own
        // uninstall may change (a device may still be bound to it).
        VX_LOG(sys::Logger::Error)
            << "bus driver package not registered: " << errorText(os::lastError())
            << "; the package is kept";
        return;
    }
    VX_LOG(sys::Logger::Debug) << "registered as " << sys::wideText(destination);
    // A destination ending in "\INF\oem12.inf" gives "oem12.inf". Without a backslash, npos + 1
    // wraps to 0 and the whole text is kept.
    const std::wstring name = destination.substr(destination.rfind(L'\\') + 1);
    if (uninstallOemInf(name)) {
        VX_LOG(sys::Logger::Debug) << "bus driver package uninstalled";
    } else {
        VX_LOG(sys::Logger::Debug)
            << "bus driver package not uninstalled: " << errorText(os::lastError())
            << "; the package is kept";
    }
}

// Fetches the INF list anew on each call, so a kind does not work from a list made before another
// kind's packages were removed. An exception gives up the rest of this kind, but the caller's loop
// goes on with the next.
void Cleaner::removeDriverPackages(int kind) {
    static const char* const kindNames[] = {"adapter",         "display",       "bus driver",
                                            "network (ECM)",   "network (NCM)", "audio",
                                            "indirect display"};
    try {
        std::vector<wchar_t> list;
        setupApi_.getInfFileList(list);
        // The range test also guards the index into kindNames; a number outside it reaches the
        // default case below.
        if (kind >= 0 && kind <= 6 && kind != 1)
            VX_LOG(sys::Logger::Info) << "removing " << kindNames[kind] << " packages";
        const std::wstring maker = L"Vextrel Corp.";
        switch (kind) {
        case 0:
            setupApi_.removeInfs(list, config::AdapterClass, {}, L"");
            break;
        case 1:
            setupApi_.removeInfs(list, config::DisplayClass, {L"Provider=%VEXTREL%"}, L"");
            break;
        case 2:
            setupApi_.removeInfs(list, config::UsbClass, {L"pexacbus", L"vxcdbus"}, maker);
            break;
        case 3:
            setupApi_.removeInfs(list, config::NetClass, {L"vxcdcecm"}, maker);
            break;
        case 4:
            setupApi_.removeInfs(list, config::NetClass, {L"vxcdcncm"}, maker);
            setupApi_.removeInfs(list, config::NetClass, {L"vxcdcncm"}, maker);
            break;
        case 5:
            // The quotation marks are part of the text searched for; without them "vxusbaudio"
            // would also be the beginning of "vxusbaudioks".
            setupApi_.removeInfs(list, config::AudioClass, {L"\"vxusbaudio\""}, maker);
            setupApi_.removeInfs(list, config::MediaClass, {L"\"vxusbaudio\""}, maker);
            setupApi_.removeInfs(list, config::MediaClass, {L"\"vxusbaudioks\""}, maker);
            break;
        case 6:
            setupApi_.removeInfs(list, config::DisplayClass, {L"vxidusb"}, L"Vextrel");
            break;
        default:
            VX_LOG(sys::Logger::Debug) << "no packages of kind " << kind;
            break;
        }
    } catch (const std::exception& error) {
        VX_LOG(sys::Logger::Error)
            << "driver packages of kind " << kind << " not removed: " << error.what();
    }
}

void Cleaner::removeUsbDevices(const std::string& productIds) {
    std::vector<std::uint16_t> products;
    // A list that cannot be parsed removes nothing.
    if (!setupApi_.parsePidList(productIds, products))
        return;
    VX_LOG(sys::Logger::Info) << "removing the maker's devices";
    try {
        // The adapter class belongs to the maker, so no vendor id is given. Classes such as
        // display, USB and network hold other makers' devices too, hence the vendor id in the
        // loop.
        setupApi_.removeDevices(config::AdapterClass, products, 0, maximumVersion_);
        for (const auto* guid : {&config::DisplayClass, &config::UsbClass, &config::NetClass,
                                 &config::AudioClass, &config::MediaClass, &config::NullClass})
            setupApi_.removeDevices(*guid, products, config::MakerVendorId, maximumVersion_);
    } catch (const std::exception& error) {
        // The rest of the sweep does not need the devices gone.
        VX_LOG(sys::Logger::Error) << "the maker's devices not removed: " << error.what();
    }
}

void Cleaner::removeUserAgentProfile() {
    sys::install::NvidiaApi::deleteProfile(L"VextrelUserAgent.exe");
}

void Cleaner::removeProgramDataFolder() {
    removeFolderTree(programDataFolder(), false);
}

// Returns false for a refused folder, otherwise what the deletion reports. An empty path counts as
// success, since there is nothing to delete.
bool Cleaner::removeFolderTree(const std::wstring& path, bool fromRegistry) {
    if (path.empty())
        return true;
    // The protected-folder test holds for both kinds of path. A path from the registry could name
    // any folder on the machine, so it must also lie within the maker's own.
    if (isProtectedFolder(path) || (fromRegistry && !isMakerFolder(path))) {
        VX_LOG(sys::Logger::Error) << "refused to delete " << sys::wideText(path)
                                   << ": not one of the maker's own folders";
        return false;
    }
    return deleteFolderTreeLogged(path, *this);
}

} // namespace vx::tk::cleaner
