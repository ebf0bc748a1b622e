/*
 * Answers questions about the recorded products by walking the registry-backed stores, and marks
 * uninstall entries as hidden. Questions about a single product go through findProduct, which
 * compares the "UpgradeCode" value of each record, not the name of its subkey. InstalledProducts
 * reads through products_, which points either into root_ or at empty_ and so is never null after
 * construction. hideUninstallEntry uses none of this state and writes to the registry directly.
 */
#include "setup/app/products/ProductRecords.h"
#include "setup/support/win32/SystemFacts.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/RegistryExceptions.h"
#include "os/Registry.h"

#include <algorithm>
#include <stdexcept>

namespace vx::tk::installer {

namespace {

// A missing value comes back as empty text, so callers cannot tell it from an empty one here.
std::string productText(sys::option::DataStore& store, const std::string& name) {
    return store.get(name, sys::option::Scope::MachineOnly).text;
}

} // namespace

std::vector<std::pair<std::wstring, std::wstring>>
GetProductsList(sys::option::DataStore& products) {
    static const sys::Logger::Logged log("GetProductsList", "vx::tk::installer::GetProductsList");
    VX_LOG_AT(log, sys::Logger::Info) << "listing the recorded products";
    std::vector<std::pair<std::wstring, std::wstring>> list;
    try {
        std::vector<std::string> names;
        products.childNames(names);
        for (const std::string& name : names) {
            if (name == "DefaultProduct")
                continue;
            // Null when the subkey can no longer be opened after it was listed; the product then
            // stays in the list with an empty upgrade code.
            sys::option::DataStore* product = products.child(name, false);
            const std::string code =
                product == nullptr ? std::string() : productText(*product, "UpgradeCode");
            list.emplace_back(sys::toWide(name), sys::toWide(code));
        }
    } catch (const sys::win32::registry::RegistryException& error) {
        VX_LOG_AT(log, sys::Logger::Warn)
            << "the product records cannot be read: " << sys::toNarrow(error.message());
        // Entries gathered before the exception are dropped too, so a caller never sees part of
        // the list.
        return {};
    }
    return list;
}

// root_ is declared before products_ and is therefore already built when its child is asked for.
// The flags are bits: 2 sets only silent_, 6 sets both.
InstalledProducts::InstalledProducts(const std::map<std::string, sys::PackedVersion>& coreProducts,
                                     std::uint32_t flags)
    : core_(coreProducts), products_(root_.child("Products", false)),
      silent_((flags & Silent) != 0), suppressFinalRestart_((flags & SuppressFinalRestart) != 0) {
    // Decided once: if the key is created later, this object goes on reading the empty store.
    if (products_ == nullptr)
        products_ = &empty_;
}

// The comparison is case-sensitive and the first match in listing order wins. The returned store
// belongs to the store tree, not to the caller.
sys::option::DataStore* InstalledProducts::findProduct(const std::string& upgradeCode) {
    std::vector<std::string> names;
    products_->childNames(names);
    for (const std::string& name : names) {
        sys::option::DataStore* product = products_->child(name, false);
        if (product != nullptr && productText(*product, "UpgradeCode") == upgradeCode)
            return product;
    }
    return nullptr;
}

bool InstalledProducts::hasProduct(const std::string& upgradeCode) {
    return findProduct(upgradeCode) != nullptr;
}

// Where the record may be absent, ask hasProduct first, since a miss here counts as a broken
// assumption and not as an ordinary answer.
std::string InstalledProducts::productCodeOf(const std::string& upgradeCode) {
    sys::option::DataStore* product = findProduct(upgradeCode);
    if (product == nullptr) {
        VX_ASSERT_FAILED("a product record of the upgrade code");
        return {};
    }
    return productText(*product, "ProductCode");
}

bool InstalledProducts::isWindowsInstallerProduct(const std::string& upgradeCode) {
    sys::option::DataStore* product = findProduct(upgradeCode);
    if (product == nullptr) {
        VX_ASSERT_FAILED("a product record of the upgrade code");
        return false;
    }
    // The mere presence of "ProductDir" decides, even if it is empty, so the names are searched;
    // reading the text could not tell empty from missing.
    std::vector<std::string> names;
    product->valueNames(names);
    return std::find(names.begin(), names.end(), "ProductDir") != names.end();
}

// A REG_DWORD of 0 reads as "0" and matches; a missing value reads as empty text and gives false.
bool InstalledProducts::coreNotInstalledByPackage() {
    return productText(*products_, "PackageInstalledCore") == "0";
}

bool InstalledProducts::productCountIs(std::uint32_t count) {
    if (count == 0)
        return false;
    const std::string text = productText(*products_, "ProductCount");
    // Leading blanks are skipped. A missing count is empty text, which finds no position and takes
    // the assertion path.
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos || text[at] < '0' || text[at] > '9') {
        VX_ASSERT_FAILED("Invalid product count value!");
        return false;
    }
    // 64 bits leave room for one more digit before the check, so nothing wraps: 4294967295 passes
    // and 4294967296 throws. Reading stops at the first character that is no digit, so "12 x"
    // counts as 12.
    std::uint64_t number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (number > 0xFFFFFFFFull)
            throw std::out_of_range("product count " + text + " is beyond 32 bits");
    }
    return number == count;
}

std::vector<std::string> InstalledProducts::oldMsiProducts() {
    std::vector<std::string> names;
    if (sys::option::DataStore* old = root_.child("OldMsiProducts", false))
        old->childNames(names);
    return names;
}

void hideUninstallEntry(const std::wstring& productCode) {
    static const sys::Logger::Logged log("hideUninstallEntry",
                                         "vx::tk::installer::hideUninstallEntry");
    const std::wstring path =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productCode;
    os::registry::OwnedKey key;
    std::uint32_t result = os::registry::openKeyWide(
        os::registry::hiveKey(os::registry::Hive::LocalMachine), path,
        os::registry::KeyAllAccess | sys::win32::nativeRegistryViewFlag(), key.receive());
    if (result == 0) {
        // The number 1 as a REG_DWORD, lowest byte first.
        const std::uint8_t one[4] = {1, 0, 0, 0};
        result = os::registry::setValueWide(key.get(), L"SystemComponent", os::registry::RegDword,
                                            one, sizeof one);
        key.reset();
    }
    // A failed open and a failed write both arrive here with their error code.
    if (result != 0)
        VX_LOG_AT(log, sys::Logger::Info) << "the uninstall entry of " << sys::toNarrow(productCode)
                                          << " stays as it is: err=" << result;
}

} // namespace vx::tk::installer
