// The machine's rules for flashing, from its settings.
#include "core/device/firmware/FirmwarePolicy.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vx::nazo::vx3::device {
namespace {

namespace reg = os::registry;

// A null downgrade leaves that value unwritten. A failed ASSERT_EQ returns from this helper only,
// so the calling test would run on.
void setMachineValues(const std::string& configRoot, const std::uint32_t* downgrade) {
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel",
                             reg::KeyAllAccess, false, key),
              0u);
    // The size passed for a string value includes its terminating zero, hence the + 1.
    reg::setValue(key, "ConfigRoot", reg::RegSz, configRoot.c_str(),
                  static_cast<std::uint32_t>(configRoot.size() + 1));
    if (downgrade)
        reg::setValue(key, "AllowFirmwareDowngrade", reg::RegDword, downgrade, 4);
    reg::closeKey(key);
}

TEST(FirmwarePolicy, OnlyAnAbsoluteFolderAndAnExplicitDowngradeSettingCount) {
    const os::testing::ScopedSystemRoot root;
    // Read before anything is written, so this covers a machine without settings; it stands ahead
    // of the skip and runs even where the rest is unsupported.
    const FirmwarePolicy none = readFirmwarePolicy();
    EXPECT_TRUE(none.folder.empty());
    EXPECT_FALSE(none.allowDowngrade);
    if (!os::testing::unsupportedReason().empty())
        GTEST_SKIP() << os::testing::unsupportedReason();

    const std::string absolute = std::filesystem::temp_directory_path().string();
    const std::uint32_t yes = 1;
    setMachineValues(absolute, &yes);
    FirmwarePolicy policy = readFirmwarePolicy();
    EXPECT_EQ(policy.folder, std::filesystem::path(absolute).wstring());
    EXPECT_TRUE(policy.allowDowngrade);

    const std::uint32_t no = 0;
    // Overwrites both values at once. "Firmware" is a relative path and must give an empty folder,
    // and a stored 0 must refuse downgrades just as an absent value does.
    setMachineValues("Firmware", &no);
    policy = readFirmwarePolicy();
    EXPECT_TRUE(policy.folder.empty());
    EXPECT_FALSE(policy.allowDowngrade);
}

} // namespace
} // namespace vx::nazo::vx3::device
