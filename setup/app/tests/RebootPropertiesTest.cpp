/*
 * The tests put values into the registry key of the core and check what the reboot flags and the
 * first-connect state read back from them. The reboot flags are written through the installer's
 * own functions into a volatile key, while setCoreValue goes through the platform layer into the
 * non-volatile one, so it can also store types and texts the installer would not write. A scoped
 * system root is set up for each test, and TearDown deletes the version's key tree, so no test may
 * count on values left by another.
 */
#include "setup/app/products/RebootProperties.h"
#include "setup/app/products/CoreRegistry.h"
#include "setup/app/products/FirstConnectState.h"

#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::tk::installer {
namespace {

// A fresh registry model (under wine: the prefix's registry, cleaned afterwards).
class CoreKeys : public ::testing::Test {
protected:
    void TearDown() override {
        os::registry::deleteTree(
            os::registry::hiveKey(os::registry::Hive::LocalMachine),
            sys::toNarrow(std::wstring(L"SOFTWARE\\Vextrel\\") + CoreVersionText));
    }
    // A value of the non-volatile core key, in its wide form.
    static void setCoreValue(const std::wstring& name, std::uint32_t type,
                             const std::vector<std::uint8_t>& data) {
        os::registry::Key key = nullptr;
        // ASSERT_EQ leaves only this helper, not the test that called it. The callers therefore
        // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on to read a value that was
        // never stored.
        ASSERT_EQ(
            os::registry::createKeyWide(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                        coreKeyPath(), os::registry::KeyAllAccess, false, key),
            0u);
        // A failed write is only an EXPECT, so control still reaches closeKey below and the raw
        // handle is not leaked.
        EXPECT_EQ(os::registry::setValueWide(key, name, type, data.data(),
                                             static_cast<std::uint32_t>(data.size())),
                  0u);
        os::registry::closeKey(key);
    }
    // Gives the little-endian bytes of a registry string. One 16-bit unit is kept per character,
    // so the text must not hold characters above U+FFFF where wchar_t is wider.
    static std::vector<std::uint8_t> utf16(const std::wstring& text) {
        std::vector<std::uint8_t> bytes;
        for (wchar_t c : text) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        // The end mark is part of the stored data: L"2" becomes 32 00 00 00, and an empty text
        // still has two bytes.
        bytes.push_back(0);
        bytes.push_back(0);
        return bytes;
    }

    os::testing::ScopedSystemRoot root_;
    bool told_ = false;
    RebootProperties properties_{[this](bool required) {
        told_ = required;
        return true;
    }};
};

TEST_F(CoreKeys, WithoutTheVolatileKeyNothingIsNeededOrSuppressed) {
    EXPECT_FALSE(properties_.isRebootNeededNow());
    // Starts as true so that the false expected below proves that a failed read resets the output
    // too.
    bool suppressed = true;
    std::string message;
    EXPECT_FALSE(properties_.isRebootSuppressed(suppressed, message));
    EXPECT_FALSE(suppressed);
    EXPECT_EQ(message.rfind("Error reading core volatile SuppressReboot value.", 0), 0u);
}

TEST_F(CoreKeys, FlagsAreReadExactlyAsWritten) {
    std::string message;
    bool suppressed = false;
    ASSERT_TRUE(properties_.setRebootSuppressed(true, message));
    EXPECT_EQ(message, "SuppressReboot flag successfully set");
    EXPECT_TRUE(properties_.isRebootSuppressed(suppressed, message));
    EXPECT_TRUE(suppressed);
    EXPECT_EQ(message, "Core has indicated reboot suppress flag set to yes");
    // The stored text is matched with its case: "Yes" is read without an error, yet counts as no.
    // The return value tells whether the read worked, the output whether the flag is set.
    ASSERT_EQ(writeVolatileCoreValue(L"SuppressReboot", L"Yes"), 0u);
    EXPECT_TRUE(properties_.isRebootSuppressed(suppressed, message));
    EXPECT_FALSE(suppressed);
    EXPECT_EQ(message, "Core has indicated reboot suppress flag set to no");

    ASSERT_TRUE(properties_.setRebootNeededNow(true));
    EXPECT_TRUE(properties_.isRebootNeededNow());
    // The flag is compared as text, not parsed, so "1 " and "01" do not count. The first-connect
    // value below is read more loosely.
    for (const wchar_t* text : {L"1 ", L"01", L"0", L""}) {
        ASSERT_EQ(writeVolatileCoreValue(L"RebootNeededNow", text), 0u);
        EXPECT_FALSE(properties_.isRebootNeededNow()) << sys::toNarrow(text);
    }
    EXPECT_TRUE(properties_.setSoftwareRequiresReboot(true));
    EXPECT_TRUE(told_);
}

TEST_F(CoreKeys, LongValuesAreReadInFullAndOtherTypesAreInvalid) {
    // With the end mark this is 1402 bytes, so a reader that stopped at a smaller fixed buffer
    // would give a shorter text.
    const std::wstring longText(700, L'x');
    ASSERT_NO_FATAL_FAILURE(setCoreValue(L"Long", os::registry::RegSz, utf16(longText)));
    std::wstring read;
    ASSERT_EQ(readCoreValue(L"Long", read), 0u);
    EXPECT_EQ(read, longText);
    ASSERT_NO_FATAL_FAILURE(setCoreValue(L"Number", os::registry::RegDword, {2, 0, 0, 0}));
    // A value of another type is told apart from an absent one by its error code.
    EXPECT_EQ(readCoreValue(L"Number", read), std::uint32_t(os::ErrorInvalidData));
    EXPECT_EQ(readCoreValue(L"Missing", read), std::uint32_t(os::ErrorFileNotFound));
}

TEST_F(CoreKeys, TheVolatileFlagsGoWithARestart) {
    std::string message;
    ASSERT_TRUE(properties_.setRebootNeededNow(true));
    ASSERT_TRUE(properties_.setRebootSuppressed(true, message));
    if (!os::testing::simulateRestart())
        GTEST_SKIP() << "restarts are simulated in the registry model only";
    EXPECT_FALSE(properties_.isRebootNeededNow());
    bool suppressed = true;
    // After the restart the call fails just as it does when the volatile key was never made.
    EXPECT_FALSE(properties_.isRebootSuppressed(suppressed, message));
}

TEST_F(CoreKeys, FirstConnectIsPendingForTheNumberTwo) {
    EXPECT_FALSE(isFirstConnectPending());
    const struct {
        const wchar_t* text;
        std::uint32_t state;
    } cases[] = {
        {L"2", 2},    {L"2 ", 2}, {L" 2", 2}, {L"02", 2},         {L"1", 1},
        {L"3", 3},    {L"", 0},   {L"x2", 0}, {L"4294967296", 0}, {L"4294967295", 4294967295u},
        {L"\t2z", 2},
    };
    for (const auto& item : cases) {
        ASSERT_NO_FATAL_FAILURE(
            setCoreValue(L"FirstConnectInProgress", os::registry::RegSz, utf16(item.text)));
        EXPECT_EQ(readFirstConnectState(), item.state) << sys::toNarrow(item.text);
        EXPECT_EQ(isFirstConnectPending(), item.state == 2) << sys::toNarrow(item.text);
    }
    // The number is two, but it is not stored as text, so it does not count as pending.
    ASSERT_NO_FATAL_FAILURE(
        setCoreValue(L"FirstConnectInProgress", os::registry::RegDword, {2, 0, 0, 0}));
    EXPECT_FALSE(isFirstConnectPending());
}

} // namespace
} // namespace vx::tk::installer
