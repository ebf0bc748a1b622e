/*
 * Checks which operations InstalledProducts plans for an install or a removal, and in which order.
 * Most cases write product records and a count into the registry, build InstalledProducts from the
 * core versions and the flags, and compare the plan's steps without running them. The others run
 * the plans, with runner_ collecting the commands, and then look at the count, the cabinets and
 * the registry. Order matters throughout, because a failed step ends the run and only the last
 * step may go without waiting.
 */
#include "setup/app/products/InstalledProducts.h"
#include "setup/app/products/InstallerOperations.h"
#include "setup/app/products/ProductCount.h"
#include "setup/app/products/ProductRecords.h"
#include "setup/app/tests/OperationsFixture.h"

#include <gtest/gtest.h>

#include <utility>

namespace vx::tk::installer {
namespace {

using Steps = std::vector<std::pair<int, std::string>>;

// Reduces a plan to pairs of type and name, so that it can be compared whole. In the plans here 0
// counts up, 1 counts down, 2 installs a cabinet product, 3 removes one, 4 removes through msiexec
// and 6 hides an earlier Windows Installer entry.
Steps steps(const OperationList& list) {
    Steps result;
    for (const auto& operation : list.operations())
        result.emplace_back(operation->type(), operation->name());
    return result;
}

class InstallationPlansTest : public test::OperationsFixture {
protected:
    static constexpr const char* Old = "{0DDDDDDD-1111-2222-3333-444444444444}";
    static constexpr const char* Core1 = "{C0000001-1111-2222-3333-444444444444}";
    static constexpr const char* Core2 = "{C0000002-1111-2222-3333-444444444444}";
    static constexpr const char* Core3 = "{C0000003-1111-2222-3333-444444444444}";
    // The map is ordered by code, which gives builds 644, 600, 693, while by version the order is
    // 600, 644, 693. A plan that merely walked the map would fail the oldest-first check.
    const std::map<std::string, sys::PackedVersion> core_ = {
        {Core1, sys::PackedVersion(8, 0, 644, 0)},
        {Core2, sys::PackedVersion(8, 0, 600, 0)},
        {Core3, sys::PackedVersion(8, 0, 693, 0)},
    };
};

TEST_F(InstallationPlansTest, InstallingANewProductInstallsAndCounts) {
    InstalledProducts products(core_, InstalledProducts::Silent);
    EXPECT_EQ(steps(products.planInstall(L"C:\\x.cab", "{ribbex}", CodeA, L"", runner_)),
              (Steps{{2, CodeA}, {0, ""}}));
}

TEST_F(InstallationPlansTest, InstallingOverARecordReplacesTheEarlierInstallation) {
    // An earlier Windows Installer product is hidden (6) and an earlier cabinet product is removed
    // (3); the rest of the plan is the same. The count goes down before the install and up after
    // it, so an upgrade leaves the total as it was.
    const struct {
        bool windowsInstaller;
        int replacement;
    } cases[] = {{true, 6}, {false, 3}};
    for (const auto& item : cases) {
        record("Ribbex", "{ribbex}", CodeB, item.windowsInstaller);
        InstalledProducts products(core_, InstalledProducts::Silent);
        EXPECT_EQ(steps(products.planInstall(L"C:\\x.cab", "{ribbex}", CodeA, L"", runner_)),
                  (Steps{{item.replacement, CodeB}, {1, ""}, {2, CodeA}, {0, ""}}));
        os::registry::deleteTree(machine(), "Software\\Vextrel\\Products");
    }
}

TEST_F(InstallationPlansTest, RemovingTheCoreRemovesEveryProductThenTheCoreOldestFirst) {
    // This record shares CodeB with Two, but the expected plan names CodeB once and the count is
    // 2: DefaultProduct must not add a removal of its own.
    record("DefaultProduct", "{default}", CodeB, false);
    record("One", "{one}", CodeA, false);
    record("Two", "{two}", CodeB, false);
    set(std::string("Software\\Vextrel\\OldMsiProducts\\").append(Old), "", "");
    setCount(2);
    const struct {
        std::uint32_t flags;
        std::string lastTags;
    } cases[] = {
        {InstalledProducts::Silent, "<silent>"},
        {InstalledProducts::Silent | InstalledProducts::SuppressFinalRestart,
         "<silent><suppressReboot>"},
    };
    for (const auto& item : cases) {
        InstalledProducts products(core_, item.flags);
        const std::string earlier = "<packageOnly><silent><suppressReboot>";
        // The recorded products go first, each followed by a count down, then the old Windows
        // Installer product, then core builds 600, 644 and 693. Only the last step's restart tag
        // follows the flags; the msiexec steps before it suppress the restart, so none is asked
        // for while removals are still to come.
        EXPECT_EQ(steps(products.planUninstall(CoreUpgradeCode, runner_)),
                  (Steps{{3, CodeA},
                         {1, ""},
                         {3, CodeB},
                         {1, ""},
                         {4, earlier + Old},
                         {4, earlier + Core2},
                         {4, earlier + Core1},
                         {4, item.lastTags + Core3}}));
    }
}

TEST_F(InstallationPlansTest, TheCoreStaysWhileTheCountSaysMoreProductsRemain) {
    record("One", "{one}", CodeA, false);
    record("Two", "{two}", CodeB, true);
    // Two records against a count of 3 leave one product unaccounted for, so no core removal may
    // be planned.
    setCount(3);
    InstalledProducts products(core_, InstalledProducts::Silent);
    const OperationList list = products.planUninstall(CoreUpgradeCode, runner_);
    // Two is recorded as a Windows Installer product: it gets a type 4 step with no count down
    // after it, unlike the cabinet product before it.
    EXPECT_EQ(steps(list),
              (Steps{{3, CodeA}, {1, ""}, {4, std::string("<packageOnly><silent>") + CodeB}}));
    // The last removal's restart follows the final-restart flag.
    EXPECT_FALSE(
        dynamic_cast<const OperationUninstallMsi&>(*list.operations().back()).suppressReboot());
}

TEST_F(InstallationPlansTest, WithoutRecordsTheRemovalPlanIsEmpty) {
    InstalledProducts products(core_, InstalledProducts::Silent);
    EXPECT_TRUE(products.planUninstall(CoreUpgradeCode, runner_).operations().empty());
}

TEST_F(InstallationPlansTest, ASingleProductsRemovalTakesTheCoreOnlyWhenThePackageBroughtIt) {
    record("One", "{one}", CodeA, false);
    setCount(1);
    const struct {
        // The product's own removal takes two steps, the removal and the count down. With "1" the
        // three core versions follow, 2 + 3 = 5.
        const char* packageInstalledCore;
        std::size_t operations;
    } cases[] = {{"1", 2 + core_.size()}, {"0", 2}};
    for (const auto& item : cases) {
        set("Software\\Vextrel\\Products", "PackageInstalledCore", item.packageInstalledCore);
        InstalledProducts products(core_, InstalledProducts::Silent);
        EXPECT_EQ(products.planUninstall("{one}", runner_).operations().size(), item.operations)
            << item.packageInstalledCore;
    }
}

// A silent install, then an upgrade of the same product, then the removal of everything; the
// records that the package's AddProduct.reg would write are written by the case.
TEST_F(InstallationPlansTest, InstallUpgradeAndRemoveOverTheModels) {
    set("Software\\Vextrel\\Products", "", "");
    const std::wstring delivered = at(L"delivered.cab");
    write(delivered, test::archiveFixture("product.cab"));
    {
        InstalledProducts products(core_, InstalledProducts::Silent);
        ASSERT_TRUE(products.planInstall(delivered, "{ribbex}", CodeA, L"", runner_).run(true));
    }
    EXPECT_EQ(readProductCount(), 1u);
    record("Ribbex", "{ribbex}", CodeA, false);

    // The first install moved the delivered cabinet away, so it has to be written again.
    write(delivered, test::archiveFixture("product.cab"));
    {
        InstalledProducts products(core_, InstalledProducts::Silent);
        ASSERT_TRUE(products.planInstall(delivered, "{ribbex}", CodeB, L"", runner_).run(true));
    }
    // The upgrade counts 1 down to 0 and back up to 1.
    EXPECT_EQ(readProductCount(), 1u);
    EXPECT_FALSE(os::files::exists(productCabinet(CodeA)));
    EXPECT_TRUE(os::files::exists(productCabinet(CodeB)));
    record("Ribbex", "{ribbex}", CodeB, false);

    // Drops the commands of both installs, so that the four expected below are the removal's
    // alone.
    runner_.commands.clear();
    {
        InstalledProducts products(core_, InstalledProducts::Silent);
        EXPECT_TRUE(products.planUninstall(CoreUpgradeCode, runner_).run(false));
    }
    EXPECT_EQ(readProductCount(), 0u);
    EXPECT_FALSE(os::files::exists(productCabinet(CodeB)));
    // RemoveProduct.reg, then the three core versions; the newest is not waited for.
    ASSERT_EQ(runner_.commands.size(), 4u);
    EXPECT_EQ(runner_.waits.back(), false);
    EXPECT_NE(runner_.commands.back().find(sys::toWide(Core3)), std::wstring::npos);
}

// A 32-bit Setup on 64-bit Windows counts, hides and plans in the native view, where the 64-bit
// core product and the registry scripts it imports with /reg:64 keep the records.
TEST_F(InstallationPlansTest, CountsAndRecordsShareTheNativeViewUnderWow64) {
    record("Ribbex", "{ribbex}", CodeA, true);
    setCount(1);
    if (!os::testing::setWow64Process(true))
        GTEST_SKIP() << "the process kind is chosen in the platform's model only";
    OperationIncrementCounter increment;
    // Results are kept in locals and checked after the process kind is set back, so the registry
    // checks at the end look from the usual kind of process.
    const bool counted = increment.execute(true);
    bool agrees = false;
    {
        InstalledProducts products(core_, InstalledProducts::Silent);
        // The 1 from setCount() plus the increment gives 2, which shows that counting and reading
        // use the same view.
        agrees = products.productCountIs(2) && products.hasProduct("{ribbex}");
        OperationList list(runner_);
        list.addHideMsiEntry(CodeA);
        list.run(true);
    }
    InstalledProducts after(core_, InstalledProducts::Silent);
    // Hiding moves the record: the product is no longer listed and turns up as the one old Windows
    // Installer product.
    const bool hidden = !after.hasProduct("{ribbex}") && after.oldMsiProducts().size() == 1;
    os::testing::setWow64Process(false);
    EXPECT_TRUE(counted);
    EXPECT_TRUE(agrees);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(value("Software\\Vextrel\\Products", "ProductCount", os::registry::KeyWow64_64Key),
              dword(2));
    EXPECT_FALSE(keyExists("Software\\WOW6432Node\\Vextrel"));
}

TEST_F(InstallationPlansTest, AFailedStepStopsTheInstallation) {
    record("Ribbex", "{ribbex}", CodeB, false);
    setCount(1);
    // The old cabinet is missing, so its removal fails before anything is counted down.
    InstalledProducts products(core_, InstalledProducts::Silent);
    // The plan begins with the removal of CodeB's cabinet product. As that fails, the count down,
    // the install and the count up are not reached, and the count stays 1.
    EXPECT_FALSE(products.planInstall(L"delivered.cab", "{ribbex}", CodeA, L"", runner_).run(true));
    EXPECT_EQ(readProductCount(), 1u);
    EXPECT_TRUE(runner_.commands.empty());
}

} // namespace
} // namespace vx::tk::installer
