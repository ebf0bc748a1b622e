#include "setup/app/run/SetupConstants.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace vx::app::setupInstall::constants {
namespace {

// The clean-up walks each table up to its empty end mark: a code with a wrong form would never
// match a registry key, and a missing end mark would run past the table.
TEST(SetupConstants, UpgradeCodeTablesHoldWellFormedCodesUpToTheirEndMark) {
    ASSERT_EQ(std::wstring(PackedUpgradeCodes.back()), L"");
    for (std::size_t index = 0; index + 1 < PackedUpgradeCodes.size(); ++index) {
        const std::wstring code = PackedUpgradeCodes[index];
        EXPECT_EQ(code.size(), 32u) << index;
        EXPECT_EQ(code.find_first_not_of(L"0123456789abcdefABCDEF"), std::wstring::npos) << index;
    }
    ASSERT_EQ(std::wstring(UpgradeCodes.back()), L"");
    for (std::size_t index = 0; index + 1 < UpgradeCodes.size(); ++index) {
        const std::wstring code = UpgradeCodes[index];
        ASSERT_EQ(code.size(), 38u) << index;
        EXPECT_EQ(code.front(), L'{');
        EXPECT_EQ(code.back(), L'}');
        for (std::size_t at = 1; at + 1 < code.size(); ++at) {
            const bool dash = at == 9 || at == 14 || at == 19 || at == 24;
            EXPECT_TRUE(dash ? code[at] == L'-'
                             : std::wcschr(L"0123456789abcdef", code[at]) != nullptr)
                << index << " at " << at;
        }
    }
    EXPECT_EQ(std::wstring(PackedUpgradeCodes.front()), L"BC7B97CA8E07BF34BA8D58E6267D5528");
    EXPECT_EQ(std::wstring(UpgradeCodes[34]), L"{fa03adc8-2b4b-4bdf-839a-6e2ef4283380}");
}

// The clean-up knows the product this installer brands by its ninth packed code: the upgrade
// code in Setup's own string table, packed.
TEST(SetupConstants, TheInstallersOwnUpgradeCodeIsTheNinthPackedCode) {
    const std::wstring packed =
        tk::cleaner::config::packedCode(VX_SETUP_RESOURCE_UPGRADE_CODE).text;
    std::wstring ninth = PackedUpgradeCodes[8];
    for (wchar_t& c : ninth)
        c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_EQ(packed, ninth) << VX_SETUP_RESOURCE_UPGRADE_CODE;
}

} // namespace
} // namespace vx::app::setupInstall::constants
