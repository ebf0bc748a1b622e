/*
 * Asks Windows Installer which products share an upgrade code and which versions they have, and
 * works out the folders of the core software. The wide enumeration does the work; the narrow one
 * and the core lookups are built on it. No state is kept, so each call sees the products as they
 * are then.
 */
#include "setup/app/products/InstalledProducts.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "os/Environment.h"
#include "os/WindowsInstaller.h"
#include "setup/support/win32/PathText.h"

namespace vx::tk::installer {

std::vector<std::wstring> getRelatedProducts(const std::wstring& upgradeCode) {
    std::vector<std::wstring> products;
    // The index must rise by one from 0 with each call, as Windows Installer enumerates; its end
    // of list is a nonzero result like a failure, so both return what was found so far.
    for (std::uint32_t index = 0;; ++index) {
        std::wstring product;
        if (os::msi::enumRelatedProducts(upgradeCode, index, product) != 0)
            return products;
        products.push_back(product);
    }
}

std::vector<std::string> getRelatedProducts(const std::string& upgradeCode) {
    std::vector<std::string> products;
    for (const std::wstring& product : getRelatedProducts(sys::toWide(upgradeCode)))
        products.push_back(sys::toNarrow(product));
    return products;
}

std::vector<std::string> getCoreRelatedProducts() {
    return getRelatedProducts(std::string(CoreUpgradeCode));
}

bool getProductVersion(const std::wstring& productCode, sys::PackedVersion& version) {
    std::wstring text;
    if (os::msi::productInfo(productCode, L"VersionString", text) != 0)
        return false;
    return sys::parseVersionQuad(text, version);
}

std::map<std::string, sys::PackedVersion> getCoreProducts() {
    static const sys::Logger::Logged log("getCoreProducts", "vx::tk::installer::getCoreProducts");
    std::map<std::string, sys::PackedVersion> products;
    for (const std::string& code : getCoreRelatedProducts()) {
        sys::PackedVersion version;
        if (getProductVersion(sys::toWide(code), version))
            products.emplace(code, version);
        else
            VX_LOG_AT(log, sys::Logger::Error) << "no version of the core product " << code;
    }
    return products;
}

std::wstring getProgramFilesPath() {
    std::wstring folder;
    // A 32-bit process finds the x86 folder in ProgramFiles on 64-bit Windows, so ProgramW6432,
    // which names the native folder, is asked first.
    if (os::environmentVariable(L"ProgramW6432", folder) ||
        os::environmentVariable(L"ProgramFiles", folder))
        return folder;
    return L"C:\\Program Files";
}

std::wstring getCoreInstallFolder(const std::wstring& folder) {
    const std::wstring fallback = sys::joinPath(getProgramFilesPath(), CoreFolderName);
    std::wstring result = folder;
    // Done before the digit test, which would otherwise see the separator instead of the version's
    // last character.
    if (!result.empty() && result.back() == L'\\')
        result.pop_back();
    if (result.empty())
        return fallback;
    // "D:\Apps\Core\4.2\" has become "D:\Apps\Core\4.2" here; it ends in 2, so the result is
    // "D:\Apps\Core".
    if (result.back() >= L'0' && result.back() <= L'9') {
        const std::size_t cut = result.find_last_of(L"\\/");
        return cut == std::wstring::npos ? std::wstring() : result.substr(0, cut);
    }
    return result;
}

} // namespace vx::tk::installer
