/*
 * Keeps a product as a cabinet named after its code and works on it through an extracted copy.
 * Constructing a Product checks the code, settles the folder, moves a delivered cabinet into place
 * if there is one, and extracts it; install and uninstall then import registry scripts from the
 * extracted folder, and the destructor deletes that folder. The cabinet itself outlives the object
 * until uninstall deletes it. Failures surface as exceptions, while leftovers that cannot be
 * removed are only logged.
 */
#include "setup/app/products/CabProduct.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/settings/ConfigRoot.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/FileSystem.h"
#include "setup/app/files/CabFile.h"
#include "setup/app/products/InstalledProducts.h"
#include "setup/app/products/SystemProgram.h"
#include "setup/support/cleaner/FolderSafety.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/SystemFacts.h"

namespace vx::tk::installer {

namespace {

const sys::Logger::Logged& productLog() {
    static const sys::Logger::Logged log("Product", "vx::tk::installer::Product");
    return log;
}

// A drive letter's colon or a leading slash of either kind, which also covers network paths.
bool isAbsoluteCabinetPath(const std::wstring& path) {
    return (path.size() >= 2 && path[1] == L':') ||
           (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
}

// Reads the last error while building the text, so it must be called straight after the failing
// operation, before another call changes that error.
std::runtime_error productFileError(const std::string& what, const std::wstring& path) {
    return std::runtime_error(std::string(what)
                                  .append(" ")
                                  .append(sys::toNarrow(path))
                                  .append(" [")
                                  .append(std::to_string(os::lastError()))
                                  .append("]"));
}

// Renames over an existing file; across volumes the file is copied and the source deleted.
void moveReplacing(const std::wstring& from, const std::wstring& to) {
    // Without this, a cabinet already in its place would be deleted by the next step as its own
    // obstacle.
    if (from == to)
        return;
    if (os::files::exists(to) && !os::files::deleteFile(to))
        throw productFileError("cannot replace", to);
    if (os::files::moveFile(from, to))
        return;
    if (!os::files::copyFile(from, to, false))
        throw productFileError("cannot move the cabinet to", to);
    // The target is complete by now, so a source that cannot be deleted does not fail the move.
    if (!os::files::deleteFile(from))
        VX_LOG_AT(productLog(), sys::Logger::Warn)
            << "the moved cabinet stays at " << sys::wideText(from) << ": err=" << os::lastError();
}

// Called from the constructors' initializer lists ahead of the folder, so a bad code throws before
// the registry is read or a file is touched.
std::wstring checkedCode(const std::string& productCode) {
    const std::wstring code = sys::toWide(productCode);
    if (!cleaner::isBracedGuid(code))
        throw Product::Exception("Not a product code", productCode);
    return code;
}

} // namespace

std::wstring productsFolder() {
    const std::wstring root = sys::readConfigRoot();
    if (root.empty())
        VX_LOG_AT(productLog(), sys::Logger::Warn)
            << "no ConfigRoot, the default core folder holds the products";
    return sys::joinPath(getCoreInstallFolder(root), L"Products");
}

Product::Exception::Exception(const std::string& message, const std::string& detail)
    : std::runtime_error(std::string(message).append(" (").append(detail).append(")")) {}

Product::Product(const std::string& productCode, CommandRunner& runner)
    : runner_(runner), code_(checkedCode(productCode)), folder_(productsFolder()) {
    extract();
}

Product::Product(const std::wstring& deliveredCabinet, const std::string& productCode,
                 const std::wstring& targetFolder, CommandRunner& runner)
    : runner_(runner), code_(checkedCode(productCode)),
      folder_(targetFolder.empty() ? productsFolder() : targetFolder) {
    // The text of a relative path is not used further: the cabinet is looked for at cabinetPath.
    if (!isAbsoluteCabinetPath(deliveredCabinet)) {
        extract();
        return;
    }
    moveReplacing(deliveredCabinet, cabinetPath());
    try {
        extract();
    } catch (const Exception&) {
        // The cabinet this run brought is refused: it must not stay to pass for the product's.
        if (!os::files::deleteFile(cabinetPath()))
            VX_LOG_AT(productLog(), sys::Logger::Error)
                << "the refused cabinet stays at " << sys::wideText(cabinetPath())
                << ": err=" << os::lastError();
        throw;
    }
}

Product::~Product() {
    // directory_ is set only after a complete extraction, so an object without one deletes
    // nothing.
    if (!directory_.empty() && !cleaner::deleteFolderTreeLogged(directory_, productLog()))
        VX_LOG_AT(productLog(), sys::Logger::Warn)
            << "the extracted product stays at " << sys::wideText(directory_);
}

std::wstring Product::cabinetPath() const {
    return sys::joinPath(folder_, code_ + L".cab");
}

// Opens the cabinet before it makes the folder, so a cabinet that is refused on opening leaves no
// new folder. Errors of CabFile are turned into Product::Exception, the type that the delivering
// constructor catches to discard its cabinet.
void Product::extract() {
    const std::wstring cabinet = cabinetPath();
    const std::wstring folder = sys::joinPath(folder_, code_);
    bool extracted = false;
    try {
        CabFile file(cabinet);
        // A folder left by an earlier run is reused, but a file of the same name is not. The last
        // error is read before isFolder is called, which could change it.
        if (!os::files::createFolder(folder) &&
            (os::lastError() != os::ErrorAlreadyExists || !os::files::isFolder(folder)))
            throw Exception("Failed to create directory",
                            productFileError("cannot create", folder).what());
        extracted = file.extract(folder, {});
    } catch (const CabFile::Exception& error) {
        throw Exception("Failed to extract CAB", error.what());
    }
    if (!extracted) {
        // The constructor is about to throw, so the destructor will not run and the partly filled
        // folder has to go here.
        cleaner::deleteFolderTreeLogged(folder, productLog());
        throw Exception("Failed to extract product", sys::toNarrow(cabinet));
    }
    directory_ = folder;
}

// Each script throws on failure, so AddProduct.reg is not imported when the settings were
// rejected.
void Product::install() {
    runScript(L"ImportSettings.reg");
    runScript(L"AddProduct.reg");
}

void Product::uninstall() {
    // Runs before the cabinet is deleted: if the script fails, the cabinet stays and the removal
    // can be tried again.
    runScript(L"RemoveProduct.reg");
    const std::wstring cabinet = cabinetPath();
    if (!os::files::deleteFile(cabinet))
        throw productFileError("cannot delete", cabinet);
}

void Product::runScript(const std::wstring& fileName) {
    // The script's path is quoted because the products folder may contain spaces.
    std::wstring command =
        systemProgram(L"reg.exe") + L" IMPORT \"" + sys::joinPath(directory_, fileName) + L"\"";
    // REG of a 32-bit process imports into the 32-bit view unless told otherwise.
    if (sys::win32::isWow64Process())
        command += L" /reg:64";
    std::uint32_t exitCode = 0;
    // False means that REG never ran and the code is the start's error; below, REG ran and the
    // code is its own.
    if (!runner_.runHiddenAndWait(command, exitCode))
        throw std::runtime_error(std::string("Shell command failed: ")
                                     .append(sys::toNarrow(command))
                                     .append(" [")
                                     .append(std::to_string(exitCode))
                                     .append("]"));
    if (exitCode != 0)
        throw std::runtime_error(std::string("Registry script failed: ")
                                     .append(sys::toNarrow(command))
                                     .append(" [")
                                     .append(std::to_string(exitCode))
                                     .append("]"));
}

} // namespace vx::tk::installer
