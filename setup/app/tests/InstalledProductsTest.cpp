/*
 * Checks how installed core products are found by their upgrade code and mapped to versions, and
 * how the core's install folder is derived from a recorded one. Each case has a ScopedSystemRoot
 * of its own; install() adds products to the platform's model under CoreUpgradeCode, and the
 * lookups read them back.
 */
#include "setup/app/products/InstalledProducts.h"

#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::tk::installer {
namespace {

class InstalledProductsTest : public ::testing::Test {
protected:
    // Gives false where the platform has no model to add to; the first call in a case uses that to
    // skip.
    bool install(const wchar_t* product, const wchar_t* version) {
        return os::testing::addModelMsiProduct(sys::toWide(CoreUpgradeCode), product, version);
    }
    os::testing::ScopedSystemRoot root_;
};

TEST_F(InstalledProductsTest, CoreProductsAreMappedToTheirReadableVersions) {
    if (!install(L"{11111111-1111-1111-1111-111111111111}", L"8.0.600.0"))
        GTEST_SKIP() << "installed products are chosen in the platform's model only";
    ASSERT_TRUE(install(L"{22222222-2222-2222-2222-222222222222}", L"8.0.644.0"));
    // A part above 65535 cannot be a version: left out.
    ASSERT_TRUE(install(L"{33333333-3333-3333-3333-333333333333}", L"8.0.70000.0"));
    ASSERT_TRUE(os::testing::addModelMsiProduct(L"{44444444-4444-4444-4444-444444444444}",
                                                L"{55555555-5555-5555-5555-555555555555}",
                                                L"1.0.0.0"));
    // The lookup by upgrade code still lists the product with the unusable version; only the map
    // drops it, hence 3 here and 2 below. The product under the other upgrade code is in neither.
    EXPECT_EQ(getCoreRelatedProducts().size(), 3u);
    const auto products = getCoreProducts();
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products.at("{11111111-1111-1111-1111-111111111111}"),
              sys::PackedVersion(8, 0, 600, 0));
    EXPECT_EQ(products.at("{22222222-2222-2222-2222-222222222222}"),
              sys::PackedVersion(8, 0, 644, 0));
    EXPECT_EQ(getRelatedProducts(std::wstring(L"{44444444-4444-4444-4444-444444444444}")),
              std::vector<std::wstring>{L"{55555555-5555-5555-5555-555555555555}"});
}

TEST_F(InstalledProductsTest, NoCoreProductGivesAnEmptyMap) {
    EXPECT_TRUE(getCoreProducts().empty());
    EXPECT_TRUE(getRelatedProducts(std::string("not a code")).empty());
}

TEST_F(InstalledProductsTest, CoreFolderDropsAVersionFolder) {
    const std::wstring fallback = getProgramFilesPath() + L"\\Vextrel Core Software";
    const struct {
        const wchar_t* folder;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Program Files\\Vextrel Core Software\\8.0.644.0\\",
         L"C:\\Program Files\\Vextrel Core Software"},
        {L"D:\\Tools\\Core", L"D:\\Tools\\Core"},
        {L"D:\\Tools\\Core\\", L"D:\\Tools\\Core"},
        {L"", fallback},
        {L"\\", fallback},
    };
    for (const auto& item : cases)
        EXPECT_EQ(getCoreInstallFolder(item.folder), item.expected);
}

} // namespace
} // namespace vx::tk::installer
