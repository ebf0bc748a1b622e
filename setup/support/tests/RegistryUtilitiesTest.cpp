/*
 * Checks registry helpers that remove environment variables, create driver services and mark them
 * for deletion, and make volatile keys, and also how access flags choose between the 32-bit and
 * 64-bit views. The cases build their keys with the toolkit's factory inside a scoped system root,
 * call the helper and look at the keys again. The restart and the 32-bit process are switches of
 * the test backend, and the cases are skipped where that backend is not supported.
 */
#include "setup/support/win32/RegistryUtilities.h"

#include "os/Services.h"
#include "os/Testing.h"
#include "setup/support/registry/RegistryKeyFactory.h"

#include <gtest/gtest.h>

namespace vx::sys::win32 {
namespace {

using registry::WideRegistryKey;
using registry::WideRegistryKeyFactory;

class RegistryUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }
    os::testing::ScopedSystemRoot root_;
    WideRegistryKeyFactory factory_;
};

TEST_F(RegistryUtilitiesTest, RemovesEnvironmentVariablesOfTheMachineAndOfEveryUser) {
    const std::wstring machine =
        L"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    factory_.create(machine).createValue(L"VX_HOME", std::wstring(L"C:\\vx"));
    // One user has the variable, stored as a number since the type does not matter, one has only
    // another variable, and the _Classes key has no Environment below it. The pass over the users
    // must get past the last two and still clear the first.
    factory_.create(L"HKU\\S-1-5-21-1\\Environment").createValue(L"VX_HOME", 1u);
    factory_.create(L"HKU\\S-1-5-21-2\\Environment").createValue(L"OTHER", 1u);
    factory_.create(L"HKU\\S-1-5-21-1_Classes");
    EXPECT_TRUE(removeMachineEnvironmentVariable(L"VX_HOME"));
    // By now the variable is gone, and that counts as success, so the removal can be repeated.
    EXPECT_TRUE(removeMachineEnvironmentVariable(L"VX_HOME"));
    EXPECT_FALSE(factory_.open(machine).hasValue(L"VX_HOME"));
    removeUserEnvironmentVariables(L"VX_HOME");
    EXPECT_FALSE(factory_.open(L"HKU\\S-1-5-21-1\\Environment").hasValue(L"VX_HOME"));
    EXPECT_TRUE(factory_.open(L"HKU\\S-1-5-21-2\\Environment").hasValue(L"OTHER"));
    // The general helper, by contrast, answers false when the key itself is missing.
    EXPECT_FALSE(deleteRegistryValue(L"HKLM\\Missing", L"VX_HOME"));
}

TEST_F(RegistryUtilitiesTest, CreatesADriverServiceAndMarksItForDeletion) {
    const Logger::Logged logger("RegistryUtilitiesTest");
    ASSERT_TRUE(createKernelDriverService(L"vxkmd", os::service::DemandStart,
                                          L"System32\\drivers\\vxkmd.sys"));
    // A second service of the same name is refused.
    EXPECT_FALSE(createKernelDriverService(L"vxkmd", os::service::DemandStart, L"again"));
    // Opened once and kept, so the checks after the marking read the new values through the same
    // handle.
    const WideRegistryKey key(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd");
    EXPECT_EQ(key.value(L"Type").asDword(), os::service::KernelDriver);
    // Sets the deletion mark and also disables the start, so the driver is not loaded again while
    // it waits to be removed.
    markServiceForDeletion(logger, "vxkmd");
    EXPECT_EQ(key.value(L"DeleteFlag").asDword(), 1u);
    EXPECT_EQ(key.value(L"Start").asDword(), os::service::Disabled);
    // A service without a key is logged and passed over.
    markServiceForDeletion(logger, "vxmissing");
}

TEST_F(RegistryUtilitiesTest, VolatileKeysGoAtTheNextRestart) {
    os::registry::OwnedKey key;
    ASSERT_EQ(createVolatileKey(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                L"SOFTWARE\\Vextrel\\Runtime", L"Session",
                                os::registry::KeyAllAccess, key.receive()),
              0u);
    // Closing the handle does not remove a volatile key; it stays until the restart.
    key.reset();
    EXPECT_TRUE(factory_.exists(L"HKLM\\SOFTWARE\\Vextrel\\Runtime\\Session"));
    ASSERT_TRUE(os::testing::simulateRestart());
    EXPECT_FALSE(factory_.exists(L"HKLM\\SOFTWARE\\Vextrel\\Runtime\\Session"));
    // Only the last key is volatile. Its parent was made on the way as a lasting key and survives.
    EXPECT_TRUE(factory_.exists(L"HKLM\\SOFTWARE\\Vextrel\\Runtime"));
}

// A 32-bit program's own view puts its software keys under WOW6432Node; the native view flag
// reaches the machine's own.
TEST_F(RegistryUtilitiesTest, ViewBitsChooseWhereSoftwareKeysLive) {
    ASSERT_TRUE(os::testing::setWow64Process(true));
    factory_.create(L"HKLM\\SOFTWARE\\Vextrel\\Own");
    WideRegistryKeyFactory(WideRegistryKey::DefaultAccess | os::registry::KeyWow64_64Key)
        .create(L"HKLM\\SOFTWARE\\Vextrel\\Native");
    // Leaves the 32-bit mode before looking, so that the paths below name the places where the
    // keys really lie.
    ASSERT_TRUE(os::testing::setWow64Process(false));
    EXPECT_TRUE(factory_.exists(L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel\\Own"));
    EXPECT_TRUE(factory_.exists(L"HKLM\\SOFTWARE\\Vextrel\\Native"));
    EXPECT_FALSE(factory_.exists(L"HKLM\\SOFTWARE\\Vextrel\\Own"));
    // The flag gives a 64-bit process the 32-bit view, so Own is found under its plain path,
    // without WOW6432Node.
    const WideRegistryKeyFactory ownView(WideRegistryKey::DefaultAccess |
                                         os::registry::KeyWow64_32Key);
    EXPECT_TRUE(ownView.exists(L"HKLM\\SOFTWARE\\Vextrel\\Own"));
    // The deletion has to use the view in which the key was opened; the key must be gone from
    // WOW6432Node afterwards.
    ownView.open(L"HKLM\\SOFTWARE\\Vextrel\\Own").deleteKey();
    EXPECT_FALSE(factory_.exists(L"HKLM\\SOFTWARE\\WOW6432Node\\Vextrel\\Own"));
}

} // namespace
} // namespace vx::sys::win32
