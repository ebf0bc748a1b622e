/*
 * Models the Windows Installer product queries on a text file in the system root. Adding a product
 * appends a line, and each query reads the whole file again, so nothing is cached between calls.
 * Queries first check the form of the code they are given, then scan the products in file order.
 */
#include "os/WindowsInstaller.h"

#include "os/Error.h"
#include "os/linux/SystemRoot.h"
#include "os/linux/Utf8Names.h"
#include "os/linux/WindowsInstallerModel.h"

#include <cwctype>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace vx::os {

namespace {

// The model's installed products, one "upgrade code<TAB>product code<TAB>version" a line in
// the file "msi-products" of the system root, in installation order.
struct MsiProduct {
    std::wstring upgradeCode;
    std::wstring productCode;
    std::wstring version;
};

// Held by the queries and by addProduct for the whole of their file access, so a reader in this
// process does not meet a half-written line. msiProducts relies on its caller to hold it.
std::mutex msiLock;

std::string msiFile() {
    return linux_backend::systemRoot() + "/msi-products";
}

// A file that cannot be opened gives an empty list.
std::vector<MsiProduct> msiProducts() {
    std::vector<MsiProduct> products;
    std::ifstream input(msiFile());
    std::string line;
    while (std::getline(input, line)) {
        std::istringstream fields(line);
        std::string upgrade;
        std::string product;
        std::string version;
        // Two fields are required and the version may be absent: "A<TAB>B" gives a product with an
        // empty version, while "A" alone is skipped.
        if (std::getline(fields, upgrade, '\t') && std::getline(fields, product, '\t')) {
            std::getline(fields, version);
            products.push_back({linux_backend::wideName(upgrade), linux_backend::wideName(product),
                                linux_backend::wideName(version)});
        }
    }
    return products;
}

// A braced GUID text, as Windows Installer checks its arguments.
bool msiIsGuid(const std::wstring& text) {
    // 38 characters are two braces around 36, with dashes at 9, 14, 19 and 24 and hexadecimal
    // digits of either case elsewhere.
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (std::size_t at = 1; at < 37; ++at) {
        const bool dash = at == 9 || at == 14 || at == 19 || at == 24;
        if (dash ? text[at] != L'-' : !std::iswxdigit(static_cast<wint_t>(text[at])))
            return false;
    }
    return true;
}

bool msiSameCode(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.size(); ++at)
        if (std::towupper(static_cast<wint_t>(a[at])) != std::towupper(static_cast<wint_t>(b[at])))
            return false;
    return true;
}

} // namespace

namespace msi {

// Callers count index up from 0 until ErrorNoMoreItems. productCode is written only on success.
std::uint32_t enumRelatedProducts(const std::wstring& upgradeCode, std::uint32_t index,
                                  std::wstring& productCode) {
    if (!msiIsGuid(upgradeCode))
        return ErrorInvalidParameter;
    std::lock_guard guard(msiLock);
    std::uint32_t found = 0;
    for (const MsiProduct& product : msiProducts()) {
        if (!msiSameCode(product.upgradeCode, upgradeCode))
            continue;
        // Counts matching products only: with index 1, the first match raises found to 1 and the
        // second is returned.
        if (found++ == index) {
            productCode = product.productCode;
            return 0;
        }
    }
    return ErrorNoMoreItems;
}

std::uint32_t productInfo(const std::wstring& productCode, const std::wstring& property,
                          std::wstring& value) {
    if (!msiIsGuid(productCode))
        return ErrorInvalidParameter;
    std::lock_guard guard(msiLock);
    for (const MsiProduct& product : msiProducts()) {
        if (!msiSameCode(product.productCode, productCode))
            continue;
        // Checked after the product is found, so an unknown product is reported before an unknown
        // property.
        if (property != L"VersionString")
            return ErrorUnknownProperty;
        value = product.version;
        return 0;
    }
    return ErrorUnknownProduct;
}

} // namespace msi

namespace linux_backend::msi {

bool addProduct(const std::wstring& upgradeCode, const std::wstring& productCode,
                const std::wstring& version) {
    std::lock_guard guard(msiLock);
    makeDirectories(systemRoot());
    std::ofstream output(msiFile(), std::ios::app);
    output << utf8Name(upgradeCode) << '\t' << utf8Name(productCode) << '\t' << utf8Name(version)
           << '\n';
    // Flushing first makes a failed write show in the result.
    return static_cast<bool>(output.flush());
}

} // namespace linux_backend::msi

} // namespace vx::os
