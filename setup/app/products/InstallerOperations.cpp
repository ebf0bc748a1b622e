/*
 * Carries out the single steps of a plan: raising and lowering the product count, installing and
 * removing cabinet products, removing a product with msiexec, and taking a Windows Installer
 * product out of the records. The steps share their state through the registry, not in memory, so
 * each opens the keys it needs and reads the current values. Their order comes from the list that
 * holds them. Problems are logged where they occur, and some of them leave the result true.
 */
#include "setup/app/products/InstallerOperations.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/app/products/CabProduct.h"
#include "setup/app/products/MakerRegistry.h"
#include "setup/app/products/MsiUninstallCommand.h"
#include "setup/app/products/ProductCount.h"
#include "setup/app/products/ProductRecords.h"
#include "setup/app/run/LogCopy.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/RunApp.h"
#include "setup/support/win32/SystemFacts.h"

#include <vector>

namespace vx::tk::installer {

namespace reg = os::registry;

namespace {

const sys::Logger::Logged& operationsLog() {
    static const sys::Logger::Logged log("InstallerOperation",
                                         "vx::tk::installer::InstallerOperation");
    return log;
}

// The view flag must be the same wherever these records are opened: a 32-bit process would
// otherwise be sent to a separate 32-bit branch of SOFTWARE and miss them.
std::uint32_t openProducts(reg::Key& key) {
    return reg::openKey(reg::hiveKey(reg::Hive::LocalMachine), ProductsKeyPath,
                        reg::KeyAllAccess | sys::win32::nativeRegistryViewFlag(), key);
}

std::uint32_t writeCount(reg::Key key, std::uint32_t count) {
    return reg::setValue(key, "ProductCount", reg::RegDword, &count, sizeof count);
}

// The text of a narrow REG_SZ value; false when it is missing or no text.
bool readRecordText(reg::Key key, const std::string& name, std::string& text) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // This first query asks only for type and size. A value that grows before the second query
    // makes that one fail, which gives false.
    if (reg::queryValue(key, name, &type, nullptr, &size) != 0 || type != reg::RegSz)
        return false;
    std::string data(size, '\0');
    if (reg::queryValue(key, name, &type, data.data(), &size) != 0)
        return false;
    // The value may have shrunk since its size was asked, so the size of the second query decides.
    data.resize(size);
    // The size of a REG_SZ normally includes its final zero. A braced GUID of 38 characters is
    // read as 39 bytes, and with that zero left on it would never equal the code it is compared
    // with.
    while (!data.empty() && data.back() == '\0')
        data.pop_back();
    text = data;
    return true;
}

// Guards the two steps that put the code into a command line or a registry path; a malformed code
// ends them before anything is changed.
bool checkedProductCode(const std::string& code) {
    if (cleaner::isBracedGuid(sys::toWide(code)))
        return true;
    VX_LOG_AT(operationsLog(), sys::Logger::Error)
        << "\"" << code << "\" is no product code; nothing is done with it";
    return false;
}

} // namespace

bool OperationIncrementCounter::doExecute(bool) {
    reg::Key key = nullptr;
    if (const std::uint32_t error = openProducts(key)) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error)
            << "the product count cannot be raised: err=" << error;
        return false;
    }
    const reg::OwnedKey owner(key);
    // Asks only whether the value exists, so that a missing count (2, file not found) is told
    // apart from one that cannot be read.
    const std::uint32_t query = reg::queryValue(key, "ProductCount", nullptr, nullptr, nullptr);
    if (query == 2) {
        // The first product creates the count. A failure here leaves as an exception that
        // execute() does not catch, unlike the failed write further down, which gives false.
        if (const std::uint32_t error = writeCount(key, 1))
            throw sys::win32::registry::CannotWriteValueException(error);
        return true;
    }
    if (query != 0) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error)
            << "the product count cannot be read: err=" << query;
        return false;
    }
    const std::uint32_t count = readProductCount();
    // One more would wrap to 0 and make it look as if no product were installed.
    if (count == 0xFFFFFFFFu) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error) << "the product count cannot grow further";
        return false;
    }
    if (const std::uint32_t error = writeCount(key, count + 1)) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error)
            << "the product count cannot be written: err=" << error;
        return false;
    }
    return true;
}

// Refuses to go below zero: count is unsigned, so 0 - 1 would be stored as 4294967295. The first
// check avoids opening the key for nothing.
bool OperationDecrementCounter::doExecute(bool) {
    if (readProductCount() == 0) {
        VX_ASSERT_FAILED("Attempt to decrement a non-positive product count");
        return false;
    }
    reg::Key key = nullptr;
    if (const std::uint32_t error = openProducts(key)) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error)
            << "the product count cannot be lowered: err=" << error;
        return false;
    }
    const reg::OwnedKey owner(key);
    // Read again now that the key is open, so that the number written comes from the latest count
    // and not from the check above.
    const std::uint32_t count = readProductCount();
    if (count == 0) {
        VX_ASSERT_FAILED("Attempt to decrement a non-positive product count");
        return false;
    }
    if (const std::uint32_t error = writeCount(key, count - 1)) {
        VX_LOG_AT(operationsLog(), sys::Logger::Error)
            << "the product count cannot be written: err=" << error;
        return false;
    }
    return true;
}

OperationInstallCabProduct::OperationInstallCabProduct(std::wstring cabinetPath,
                                                       std::wstring targetFolder,
                                                       const std::string& productCode,
                                                       CommandRunner& runner)
    : InstallerOperation(2, productCode), targetFolder_(std::move(targetFolder)),
      cabinetPath_(std::move(cabinetPath)), runner_(runner) {}

// The base class name is the product code here. The result is true whenever install() returns, so
// a failure has to come out of it as an exception.
bool OperationInstallCabProduct::doExecute(bool) {
    Product product(cabinetPath_, name(), targetFolder_, runner_);
    product.install();
    return true;
}

OperationUninstallCabProduct::OperationUninstallCabProduct(const std::string& productCode,
                                                           CommandRunner& runner)
    : InstallerOperation(3, productCode), runner_(runner) {}

// Needs neither cabinet nor folder, only the product code kept as the name. The count is not
// touched; planUninstall adds a separate step for that.
bool OperationUninstallCabProduct::doExecute(bool) {
    Product product(name(), runner_);
    product.uninstall();
    return true;
}

namespace {

// The log msiexec wrote in the folder, copied to the user's temporary folder under its prefix;
// the folder goes then, or at the next restart while msiexec may still write to it.
void publishRemovalLog(const std::wstring& folder, bool ended) {
    if (!ended) {
        if (!os::files::deleteAtRestart(folder))
            VX_LOG_AT(operationsLog(), sys::Logger::Warn)
                << sys::wideText(folder) << " stays: err=" << os::lastError();
        return;
    }
    // The pattern asks for VX, five more characters and the extension: "VXL12AB.LOG" matches, and
    // its first three characters "VXL" become the prefix of the copy.
    for (const os::files::Entry& entry : os::files::findEntries(folder, L"VX?????.LOG")) {
        const std::wstring copy = app::setupInstall::copyLogToTemporaryFolder(
            sys::joinPath(folder, entry.name), entry.name.substr(0, 3), L"LOG");
        if (!copy.empty())
            VX_LOG_AT(operationsLog(), sys::Logger::Info)
                << "the removal's log is " << sys::wideText(copy);
    }
    const sys::Logger::Logged& log = operationsLog();
    // Comes after the loop, since the logs are copied out of this very folder.
    if (!cleaner::deleteFolderTreeLogged(folder, log))
        VX_LOG_AT(log, sys::Logger::Warn) << sys::wideText(folder) << " stays";
}

} // namespace

// The base class is initialised before the members that optionTags() reads, so it starts with an
// empty name and gets the real one in the body.
OperationUninstallMsi::OperationUninstallMsi(const std::string& productCode, bool silent,
                                             bool suppressReboot, bool packageOnly,
                                             CommandRunner& runner)
    : InstallerOperation(4, std::string()), silent_(silent), suppressReboot_(suppressReboot),
      packageOnly_(packageOnly), productCode_(productCode), runner_(runner) {
    setName(optionTags() + productCode_);
}

// planUninstall calls this once it knows which removal is the last. The name is built again, as it
// would otherwise show the old option in the log.
void OperationUninstallMsi::setSuppressReboot(bool suppressReboot) {
    suppressReboot_ = suppressReboot;
    setName(optionTags() + productCode_);
}

// With all three options the name reads "<packageOnly><silent><suppressReboot>" followed by the
// product code, which is why the code is also kept on its own in productCode_.
std::string OperationUninstallMsi::optionTags() const {
    std::string tags;
    if (packageOnly_)
        tags += "<packageOnly>";
    if (silent_)
        tags += "<silent>";
    if (suppressReboot_)
        tags += "<suppressReboot>";
    return tags;
}

bool OperationUninstallMsi::doExecute(bool wait) {
    if (!checkedProductCode(productCode_))
        return false;
    // Each alternative begins and ends with a space, so the parts cannot run into each other or
    // into the rest of the command, whichever options are set.
    std::wstring properties =
        packageOnly_ ? L" VX_PACKAGE_ONLY=\"Yes\" VX_RESTART_VXM=\"No\" " : L" ";
    properties += suppressReboot_ ? L" /norestart VX_NO_RESTART=1 " : L" ";
    // msiexec runs elevated: its log goes in a folder that only the administrators reach, and
    // a copy to the user's temporary folder once it is complete.
    std::wstring logFolder;
    // Without the folder only the log is lost; the removal itself goes on.
    if (!createPrivateFolder(L"VXL", logFolder))
        VX_LOG_AT(operationsLog(), sys::Logger::Warn) << "the removal keeps no log";
    const std::wstring command = uninstall::CreateMsiUninstallCommand(
        sys::toWide(productCode_), silent_, properties, logFolder);
    std::uint32_t exitCode = 0;
    const std::int32_t result = runner_.runApp(command, exitCode, wait);
    // Without waiting there is no exit code yet, so 0 is logged and stored in its place.
    if (!wait)
        exitCode = 0;
    VX_LOG_AT(operationsLog(), sys::Logger::Info)
        << sys::toNarrow(command) << ": result " << result << ", exit code " << exitCode;
    // wait also tells whether msiexec has ended: only then is its log complete and the folder free
    // to be deleted.
    if (!logFolder.empty())
        publishRemovalLog(logFolder, wait);

    // Read by the clean-up after the run; volatile, so a restart forgets it.
    const std::uint32_t view = sys::win32::nativeRegistryViewFlag();
    reg::Key software = nullptr;
    std::uint32_t error = reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "SOFTWARE",
                                         reg::KeyAllAccess | view, false, software);
    if (error == 0) {
        const reg::OwnedKey softwareOwner(software);
        reg::Key uninstallKey = nullptr;
        // The true asks for the volatile key; SOFTWARE above is opened with false. Each removal
        // overwrites CoreResult, so after a list of them the code of the last one remains, which
        // for the core product is that of its newest version.
        error = reg::createKey(software, "VextrelUninstall", reg::KeyAllAccess | view, true,
                               uninstallKey);
        if (error == 0) {
            const reg::OwnedKey uninstallOwner(uninstallKey);
            error = reg::setValue(uninstallKey, "CoreResult", reg::RegDword, &exitCode,
                                  sizeof exitCode);
        }
    }
    if (error != 0)
        VX_LOG_AT(operationsLog(), sys::Logger::Warn)
            << "CoreResult " << exitCode << " cannot be kept: err=" << error;
    // Only a failed run counts as failure. When msiexec is waited for and ends with 1603, the
    // result is still true, and the code is found in the log and in CoreResult.
    return result != sys::win32::RunAppFailed;
}

// Moves a product from Products to OldMsiProducts without uninstalling it: it searches the records
// for the product code, writes the new key, deletes the old record and then hides the uninstall
// entry. planInstall uses this when a cabinet product replaces one from Windows Installer.
bool OperationHideMsiEntry::doExecute(bool) {
    const std::string code = name();
    if (!checkedProductCode(code))
        return false;
    reg::Key products = nullptr;
    std::uint32_t error = openProducts(products);
    const reg::OwnedKey productsOwner(products);
    // Ends at the first matching record, at an error or at the end of the keys; a record that
    // cannot be opened or has another code is passed over. As the loop stops after a deletion, the
    // shifted indexes do no harm.
    for (std::uint32_t index = 0; error == 0; ++index) {
        char buffer[256];
        // Set anew in each round, because enumKey replaces it with the length of the name found. A
        // registry key name has at most 255 characters, so the buffer also has room for the final
        // zero.
        std::uint32_t length = sizeof buffer;
        error = reg::enumKey(products, index, buffer, &length);
        if (error != 0)
            break;
        const std::string subKey(buffer, length);
        reg::Key record = nullptr;
        if (reg::openKey(products, subKey, reg::KeyAllAccess | sys::win32::nativeRegistryViewFlag(),
                         record) != 0)
            continue;
        const reg::OwnedKey recordOwner(record);
        std::string recordCode;
        if (!readRecordText(record, "ProductCode", recordCode) || recordCode != code)
            continue;
        reg::OwnedKey old;
        // Created before the old record is deleted: if a later step fails, the product is listed
        // in both places rather than in neither.
        error = reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                               std::string("SOFTWARE\\Vextrel\\OldMsiProducts\\").append(code),
                               reg::KeyAllAccess | sys::win32::nativeRegistryViewFlag(), false,
                               old.receive());
        if (error == 0) {
            old.reset();
            const std::uint32_t dirError = reg::deleteValue(record, "ProductDir");
            // 2 means that the value was not there, which is as good as deleted; any other error
            // keeps the record.
            if (dirError != 0 && dirError != 2)
                error = dirError;
        }
        if (error == 0)
            error = reg::deleteKey(products, subKey);
        break;
    }
    // 259 is the normal end of the enumeration: no record had this code, so there was nothing to
    // move and nothing to warn about.
    if (error != 0 && error != 259)
        VX_LOG_AT(operationsLog(), sys::Logger::Warn)
            << "the record of " << code << " stays under Products: err=" << error;
    // Done even when the record was not found or could not be moved, and the step still succeeds.
    hideUninstallEntry(sys::toWide(code));
    return true;
}

} // namespace vx::tk::installer
