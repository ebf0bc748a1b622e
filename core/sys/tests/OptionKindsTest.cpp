/*
 * Tests the text and byte forms of Uuid, the rule by which a GuidOption is saved, and the reading
 * of the configuration root. A GuidOption built from a new value counts as set by the program, so
 * its first save writes it. One loaded from the store has the store as its origin, and saving
 * leaves the registry alone.
 */
#include "core/sys/errors/Exceptions.h"
#include "core/sys/object/Uuid.h"
#include "core/sys/option/GuidOption.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/settings/ConfigRoot.h"
#include "core/sys/tests/OptionStoreFixture.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <regex>

namespace vx::sys::option {
namespace {

namespace reg = os::registry;

using OptionKindsTest = OptionStoreTest;

TEST(UuidValue, TextFormIsUpperCaseAndRoundTrips) {
    const Uuid fresh = Uuid::create();
    const std::string text = fresh.toString();
    ASSERT_EQ(text.size(), 36u);
    // The fixed 4 and the digit from 8, 9, A or B are the version and variant marks of a random
    // UUID.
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
    // 00112233 becomes 33 22 11 00 and 4455 becomes 55 44, while the last eight bytes keep the
    // order of the text.
    const std::uint8_t expected[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(std::memcmp(known.bytes(), expected, 16), 0);
    EXPECT_EQ(Uuid::nil(), Uuid());

    // Empty, in braces, one digit short, and with the first two hyphens missing.
    for (const char* malformed :
         {"", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "00112233-4455-6677-8899-AABBCCDDEEF",
          "0011223344556677-8899-AABBCCDDEEFF"}) {
        try {
            Uuid::fromString(malformed);
            FAIL() << malformed;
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
    // Serves as a marker: a save that wrote would put the GUID back over it.
    seed("Loaded", "changed behind its back");
    loaded.save(again);
    EXPECT_EQ(stored().getString("Loaded"), "changed behind its back");
}

TEST(ConfigRoot, AbsentValueGivesTheEmptyText) {
    const os::testing::ScopedSystemRoot root;
    EXPECT_EQ(readConfigRoot(), L"");
    // Returns instead of skipping, so the check above still counts where the rest cannot run.
    if (!os::testing::unsupportedReason().empty())
        return;
    reg::Key key = nullptr;
    ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel",
                             reg::KeyAllAccess, false, key),
              0u);
    // Ten bytes: nine characters and the terminator.
    reg::setValue(key, "ConfigRoot", reg::RegSz, "C:\\Config", 10);
    reg::closeKey(key);
    EXPECT_EQ(readConfigRoot(), L"C:\\Config");
    // A key that cannot be read gives the same empty text as an absent value.
    os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\Vextrel");
    EXPECT_EQ(readConfigRoot(), L"");
    os::testing::clearRegistryFaults();
}

} // namespace
} // namespace vx::sys::option
