#include "core/sys/ConfigRoot.h"
#include "core/sys/Exceptions.h"
#include "core/sys/Uuid.h"
#include "core/sys/option/DisplayModeOption.h"
#include "core/sys/option/GeometryTexts.h"
#include "core/sys/option/GuidOption.h"
#include "core/sys/option/RegistryDataStore.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <regex>

namespace vx::sys::option {
namespace {

namespace reg = os::registry;
using geometry::Rotation;
using geometry::Side;

class OptionKindsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        group_ =
            "VxKindsTest" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
            "_" + std::to_string(counter++);
    }
    void TearDown() override {
        reg::deleteTree(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group_);
    }
    void seed(const std::string& name, const std::string& text) {
        reg::Key key = nullptr;
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "Software\\Vextrel\\" + group_, reg::KeyAllAccess, false, key),
                  0u);
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size()));
        reg::closeKey(key);
    }
    PersistValues stored() {
        PersistValues values;
        return PersistTree(group_).read(values, PersistMachine);
    }

    os::testing::ScopedSystemRoot root_;
    std::string group_;
};

TEST_F(OptionKindsTest, DisplayModeLoadsPrintsAndKeepsItsDefaultOnBadText) {
    seed("Full", "1920x1080x32@60");
    seed("Short", "1920x1080");
    seed("Bad", "wide");
    RegistryDataStore store(group_, false);
    const ::vx::sys::DisplayMode fallback{800, 600, 16, 75};
    DisplayMode full("Full", fallback, "");
    DisplayMode shortText("Short", fallback, "");
    DisplayMode bad("Bad", fallback, "");
    full.load(store);
    shortText.load(store);
    bad.load(store);
    EXPECT_TRUE(full.isValid());
    EXPECT_EQ(full.valueText(), "1920x1080x32@60");
    EXPECT_EQ(shortText.valueText(), "1920x1080x0@0");
    EXPECT_FALSE(bad.isValid());
    EXPECT_EQ(bad.valueText(), "");
    EXPECT_EQ(bad.get(), fallback);
    EXPECT_EQ(bad.getOrigin(), MachineStore);
    EXPECT_EQ(full.getArgText(), "WxH[xD[@F]]");
}

TEST(DisplayModeOption, ParsesNamesAndRejectsUnknownOnes) {
    DisplayMode mode("Mode", {}, "");
    const char* named[] = {"-Mode", "WSXGA+"};
    std::int32_t count = 2;
    mode.parseArgs(count, named);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mode.get(), (::vx::sys::DisplayMode{1680, 1050, 0, 0}));
    EXPECT_EQ(mode.getOrigin(), CommandLine);
    DisplayMode other("Mode", {}, "");
    const char* unknown[] = {"-Mode", "wsxga"};
    count = 2;
    other.parseArgs(count, unknown);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(other.isValid());
    EXPECT_EQ(other.getOrigin(), Default);
}

TEST(UuidValue, TextFormIsUpperCaseAndRoundTrips) {
    const Uuid fresh = Uuid::create();
    const std::string text = fresh.toString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_TRUE(std::regex_match(
        text, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << text;
    EXPECT_EQ(Uuid::fromString(text), fresh);
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::fromString(lower), fresh);
    EXPECT_EQ(fresh.textBytes().size(), 36u);

    // The first field is a little-endian number, as in the platform's GUID.
    const Uuid known = Uuid::fromString("00112233-4455-6677-8899-AABBCCDDEEFF");
    const std::uint8_t expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(known.bytes(), expected, 16), 0);
    EXPECT_EQ(Uuid::nil(), Uuid());

    for (const char* text :
         {"", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "00112233-4455-6677-8899-AABBCCDDEEF",
          "0011223344556677-8899-AABBCCDDEEFF"}) {
        try {
            Uuid::fromString(text);
            FAIL() << text;
        } catch (const MessageException& error) {
            EXPECT_EQ(error.getMessageId(), 46u);
        }
    }
    Uuid copy = known;
    EXPECT_FALSE(copy.parseInto("nonsense"));
    EXPECT_EQ(copy, known);
}

TEST_F(OptionKindsTest, NewGuidIsWrittenByItsFirstSaveButALoadedOneIsNot) {
    RegistryDataStore store(group_, false);
    const Uuid made = Uuid::create();
    GuidOption fresh("Fresh", made, "", "guid");
    EXPECT_EQ(fresh.getOrigin(), Program);
    fresh.save(store);
    EXPECT_EQ(stored().getString("Fresh"), made.toString());

    seed("Loaded", "00112233-4455-6677-8899-AABBCCDDEEFF");
    RegistryDataStore again(group_, false);
    GuidOption loaded("Loaded", Uuid::create(), "", "guid");
    loaded.load(again);
    EXPECT_EQ(loaded.getOrigin(), MachineStore);
    EXPECT_EQ(loaded.valueText(), "00112233-4455-6677-8899-AABBCCDDEEFF");
    seed("Loaded", "changed behind its back");
    loaded.save(again);
    EXPECT_EQ(stored().getString("Loaded"), "changed behind its back");
}

TEST_F(OptionKindsTest, RotationLoadsOnlyKnownSingleWords) {
    seed("Good", "270");
    seed("Unknown", "45");
    seed("Trailing", "90 degrees");
    RegistryDataStore store(group_, false);
    Enum<Rotation> good("Good", Rotation::Rotate0, "", "r");
    good.load(store);
    EXPECT_EQ(good.get(), Rotation::Rotate270);
    EXPECT_EQ(good.getOrigin(), MachineStore);
    Enum<Rotation> unknown("Unknown", Rotation::VerticalFlip, "", "r");
    unknown.load(store);
    EXPECT_EQ(unknown.get(), Rotation::VerticalFlip);
    EXPECT_EQ(unknown.getOrigin(), Default);
    Enum<Rotation> trailing("Trailing", Rotation::Rotate0, "", "r");
    trailing.load(store);
    EXPECT_EQ(trailing.get(), Rotation::Rotate90);
    EXPECT_EQ(trailing.getOrigin(), Default);

    Enum<Rotation> outside("Outside", static_cast<Rotation>(9), "", "r");
    EXPECT_EQ(outside.valueText(), "Unknown Enumerator Value (9)");
    outside.set(Rotation::DiagonalFlipTLBR);
    outside.save(store);
    EXPECT_EQ(stored().getString("Outside"), "DiagonalFlipTLBR");
}

TEST(SideOption, ReadsTheTableWithCaseAndConsumesRejectedTexts) {
    Enum<Side::Enum> side("ExtendPosition", Side::Right, "", "side");
    const char* lower[] = {"-ExtendPosition", "left"};
    std::int32_t count = 2;
    side.parseArgs(count, lower);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(side.get(), Side::Right);
    EXPECT_EQ(side.getOrigin(), Default);
    const char* top[] = {"-ExtendPosition", "Top"};
    side.parseArgs(count, top);
    EXPECT_EQ(side.get(), Side::Top);
    EXPECT_EQ(side.getOrigin(), CommandLine);
    EXPECT_EQ(side.commandLineText(), "-ExtendPosition Top");
}

TEST(ConfigRoot, AbsentValueGivesTheEmptyText) {
    const os::testing::ScopedSystemRoot root;
    EXPECT_EQ(readConfigRoot(), L"");
    if (!os::testing::unsupportedReason().empty())
        return;
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel",
                             reg::KeyAllAccess, false, key),
              0u);
    reg::setValue(key, "ConfigRoot", reg::RegSz, "C:\\Config", 10);
    reg::closeKey(key);
    EXPECT_EQ(readConfigRoot(), L"C:\\Config");
    os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\Vextrel");
    EXPECT_EQ(readConfigRoot(), L"");
    os::testing::clearRegistryFaults();
}

} // namespace
} // namespace vx::sys::option
