/*
 * Checks what InstalledProducts and its companions make of product records in the registry. A test
 * writes the keys it needs and then builds the object, so the outcome does not depend on when the
 * object reads them. Records are subkeys of Products that hold their codes as values, while the
 * product count is a value of Products itself, kept as a number or as text. The last test goes the
 * other way and reads back what hideUninstallEntry wrote.
 */
#include "setup/app/products/ProductRecords.h"

#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vx::tk::installer {
namespace {

// Product records in a fresh registry model; the assertion reports only log.
class ProductRecordsTest : public ::testing::Test {
protected:
    // root_ is constructed with the fixture, before SetUp runs, so the model is in place when it
    // is asked for here.
    void SetUp() override {
        if (os::testing::modelFilePath(L"C:\\").empty())
            GTEST_SKIP() << "product records are seeded in the registry model only";
        set("Software\\Vextrel\\VextrelManager", "AssertBehaviour", "1");
    }
    // With an empty name only the key is made; that is how an old product is recorded, since its
    // key name is what gets listed.
    static void set(const std::string& key, const std::string& name, const std::string& text) {
        os::registry::Key handle = nullptr;
        ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                          key, os::registry::KeyAllAccess, false, handle),
                  0u);
        if (!name.empty()) {
            // The size includes the terminating zero: "{cab}" is stored as 6 bytes.
            EXPECT_EQ(os::registry::setValue(handle, name, os::registry::RegSz, text.c_str(),
                                             static_cast<std::uint32_t>(text.size() + 1)),
                      0u);
        }
        os::registry::closeKey(handle);
    }
    // Writes the count as a 4-byte number; the cases with a count kept as text go through set
    // instead.
    static void setCount(std::uint32_t count) {
        os::registry::Key handle = nullptr;
        ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                          "Software\\Vextrel\\Products", os::registry::KeyAllAccess,
                                          false, handle),
                  0u);
        EXPECT_EQ(os::registry::setValue(handle, "ProductCount", os::registry::RegDword, &count,
                                         sizeof count),
                  0u);
        os::registry::closeKey(handle);
    }

    // GoogleTest builds a new fixture object for each test, so the records of one do not reach the
    // next.
    os::testing::ScopedSystemRoot root_;
};

TEST_F(ProductRecordsTest, AMissingProductsKeyFindsNothing) {
    InstalledProducts products({}, InstalledProducts::Silent);
    EXPECT_TRUE(products.silent());
    EXPECT_FALSE(products.suppressFinalRestart());
    EXPECT_FALSE(products.hasProduct("{a}"));
    EXPECT_FALSE(products.productCountIs(1));
    // A missing count matches nothing, not even 0, so an absent value is not mistaken for a count
    // of no products.
    EXPECT_FALSE(products.productCountIs(0));
    EXPECT_FALSE(products.coreNotInstalledByPackage());
    EXPECT_EQ(products.productCodeOf("{a}"), "");
    EXPECT_TRUE(products.oldMsiProducts().empty());
}

TEST_F(ProductRecordsTest, RecordsAreFoundByTheirExactUpgradeCode) {
    set("Software\\Vextrel\\Products\\DefaultProduct", "UpgradeCode", "{default}");
    set("Software\\Vextrel\\Products\\Ribbex", "UpgradeCode", "{ribbex}");
    set("Software\\Vextrel\\Products\\Ribbex", "ProductCode", "{ribbex-product}");
    set("Software\\Vextrel\\Products\\Ribbex", "ProductDir", "C:\\Program Files\\Ribbex");
    set("Software\\Vextrel\\Products\\CabOnly", "UpgradeCode", "{cab}");
    set("Software\\Vextrel\\Products", "PackageInstalledCore", "0");
    set("Software\\Vextrel\\OldMsiProducts\\{old-1}", "", "");
    setCount(2);
    InstalledProducts products({}, InstalledProducts::SuppressFinalRestart);
    EXPECT_TRUE(products.suppressFinalRestart());
    EXPECT_EQ(products.productCodeOf("{ribbex}"), "{ribbex-product}");
    // Letter case matters: the upper-case form of a stored code finds nothing.
    EXPECT_FALSE(products.hasProduct("{RIBBEX}"));
    EXPECT_TRUE(products.isWindowsInstallerProduct("{ribbex}"));
    // CabOnly was given no ProductDir, and Ribbex was; that value is what tells a Windows
    // Installer product.
    EXPECT_FALSE(products.isWindowsInstallerProduct("{cab}"));
    EXPECT_TRUE(products.hasProduct("{default}"));
    // The stored "0" gives true here, while the missing value in the first test gives false, so
    // the answer needs a record that says so.
    EXPECT_TRUE(products.coreNotInstalledByPackage());
    // The count is kept as a number and read as one.
    EXPECT_TRUE(products.productCountIs(2));
    EXPECT_FALSE(products.productCountIs(3));
    EXPECT_EQ(products.oldMsiProducts(), std::vector<std::string>{"{old-1}"});

    MakerRegistryStore store("Software\\Vextrel\\Products");
    auto list = GetProductsList(store);
    // Sorted because the order in which the subkeys are listed is not what is checked.
    // DefaultProduct is found by its code above but is left out of this list.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::pair<std::wstring, std::wstring>>{{L"CabOnly", L"{cab}"},
                                                                        {L"Ribbex", L"{ribbex}"}}));
}

TEST_F(ProductRecordsTest, ProductCountTextIsParsedUpToItsDigits) {
    const struct {
        const char* text;
        std::uint32_t count;
        bool equal;
    } cases[] = {{"3", 3, true},  {"  3", 3, true}, {"3 products", 3, true},
                 {"4", 3, false}, {"x3", 3, false}, {"", 3, false}};
    // Blanks before the digits are skipped and what follows them is ignored, so "3 products"
    // counts as 3. "x3" and the empty text have no number at the front and do not equal 3.
    for (const auto& item : cases) {
        set("Software\\Vextrel\\Products", "ProductCount", item.text);
        InstalledProducts products({}, 0);
        EXPECT_EQ(products.productCountIs(item.count), item.equal) << item.text;
    }
    set("Software\\Vextrel\\Products", "ProductCount", "4294967296");
    InstalledProducts products({}, 0);
    // 4294967296 is 2^32, one more than 32 bits can hold. Cut to 32 bits it would pass for 0, so
    // the call has to throw instead.
    EXPECT_THROW(products.productCountIs(1), std::out_of_range);
}

TEST_F(ProductRecordsTest, HidingAnUninstallEntryMarksItAsASystemComponent) {
    // No such key exists, and the call must not create one, as the last check confirms; otherwise
    // hiding an absent product would leave a stray entry behind.
    hideUninstallEntry(L"{missing}");
    set("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{p}", "DisplayName", "Core");
    hideUninstallEntry(L"{p}");
    os::registry::Key key = nullptr;
    ASSERT_EQ(os::registry::openKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{p}",
                                    os::registry::KeyRead, key),
              0u);
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    // Goes in as the room in value and comes back as the number of bytes stored.
    std::uint32_t size = sizeof value;
    EXPECT_EQ(os::registry::queryValue(key, "SystemComponent", &type, &value, &size), 0u);
    os::registry::closeKey(key);
    EXPECT_EQ(type, os::registry::RegDword);
    // Windows leaves an entry whose SystemComponent is 1 out of its list of installed programs, so
    // both the number type and the exact value matter.
    EXPECT_EQ(value, 1u);
    os::registry::Key missing = nullptr;
    EXPECT_NE(os::registry::openKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                    "{missing}",
                                    os::registry::KeyRead, missing),
              0u);
}

} // namespace
} // namespace vx::tk::installer
