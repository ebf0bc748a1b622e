/*
 * Checks that writing a registry value creates it or replaces what it held, and that a missing key
 * is an error rather than created.
 */
#include "setup/support/registry/RegistryWrites.h"
#include "setup/support/tests/RegistryFixture.h"

namespace vx::sys::win32::registry::test {
namespace {

using RegistryWritesTest = RegistryFixture;

TEST_F(RegistryWritesTest, CreatesOrOverwritesOneValueOfAnExistingKey) {
    writeDwordValue(widePath_, L"Number", 1);
    writeDwordValue(widePath_, L"Number", 2);
    writeStringValue(widePath_, L"Text", L"first");
    writeStringValue(widePath_, L"Text", L"second");
    const WideRegistryKey key(widePath_);
    EXPECT_EQ(key.value(L"Number").asDword(), 2u);
    EXPECT_EQ(key.value(L"Text").asString(), L"second");
    // Six characters of "second" and the terminator: "first" would have left six.
    EXPECT_EQ(rawData("Text").size(), 7u);
    EXPECT_THROW(writeDwordValue(widePath_ + L"\\Missing", L"Number", 1), KeyDoesNotExistException);
}

} // namespace
} // namespace vx::sys::win32::registry::test
