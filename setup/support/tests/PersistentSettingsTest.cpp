/*
 * Checks how settings kept under a persistence key are carried into the live Vextrel keys and the
 * driver's device key. A case writes the persisted values, runs the applier and reads the live
 * keys back as text or number. The applier works through its groups one by one: a failure in one
 * makes the whole result false but does not hold up the rest. The last case uses the driver
 * settings writer directly to reach its two failures.
 */
#include "setup/support/tests/CleanerFixture.h"
#include "setup/support/win32/settings/KmdSettingsWriter.h"
#include "setup/support/win32/settings/PersistentSettingsApplier.h"

#include <gtest/gtest.h>

namespace vx::tk::cleaner::test {
namespace {

using sys::win32::settings::KmdSettingsWriter;
using sys::win32::settings::PersistentSettingsApplier;

const std::wstring PersistKey = L"HKLM\\Software\\Vextrel.Persist\\";

class PersistentSettingsTest : public CleanerFixture {
protected:
    // Gives a marker text when the key or the value is missing, so that a check ends in a readable
    // mismatch. Both are asked for first because opening a missing key or reading a missing value
    // throws.
    static std::wstring text(const std::wstring& path, const std::wstring& name) {
        const sys::win32::registry::WideRegistryKeyFactory factory(0xF013F);
        if (!factory.exists(path) || !factory.open(path).hasValue(name))
            return L"<none>";
        return factory.open(path).value(name).asString();
    }
};

TEST_F(PersistentSettingsTest, WithoutPersistedSettingsOnlyThePowerGroupIsReset) {
    key(L"HKLM\\Software\\Vextrel\\VextrelManager\\Power", {{L"EcoMode", L"2"}});
    EXPECT_TRUE(PersistentSettingsApplier().apply());
    // The old EcoMode goes together with its key, while the core and device keys must not come
    // into being as a side effect.
    EXPECT_FALSE(keyExists(L"HKLM\\Software\\Vextrel\\VextrelManager\\Power"));
    EXPECT_FALSE(keyExists(L"HKLM\\Software\\Vextrel\\Core"));
    EXPECT_FALSE(keyExists(KmdDeviceKey));
}

TEST_F(PersistentSettingsTest, BasicModeVideoIsForcedOnlyForAnExactYes) {
    struct Case {
        const wchar_t* persisted;
        bool deviceKey;
        bool applied;
        std::uint32_t written;
    };
    // The third row has no device key at all, so 0xFFFFFFFF is what the number helper gives when
    // there is nothing to read; the lower-case yes in the first row expects the same.
    const Case cases[] = {
        {L"yes", true, true, 0xFFFFFFFF},
        {L"Yes", true, true, 2},
        {L"Yes", false, false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.persisted << " device key " << c.deviceKey);
        // A root for each row, so that the device key made for one row is gone in the next.
        os::testing::ScopedSystemRoot root;
        key(PersistKey + L"video", {{L"DisableBasicModeVideo", c.persisted}});
        // A later step still runs after a failing one.
        key(PersistKey + L"power", {{L"EcoMode", L"3"}});
        if (c.deviceKey)
            key(KmdDeviceKey);
        EXPECT_EQ(PersistentSettingsApplier().apply(), c.applied);
        EXPECT_EQ(number(KmdDeviceKey, L"ForceBasicModeVideo"), c.written);
        EXPECT_EQ(text(L"HKLM\\Software\\Vextrel\\VextrelManager\\Power", L"EcoMode"), L"3");
    }
}

TEST_F(PersistentSettingsTest, PersistedTextsAreCopiedUnparsedAndEmptyOnesChangeNothing) {
    key(PersistKey + L"video", {{L"LayoutsPersistentGlobally", L"No"}});
    // Uneven blanks, a word that is no number and mixed separators: the text must arrive character
    // for character.
    key(PersistKey + L"persistentDisplays", {{L"PIDs", L"0x1,  junk;0x2"}});
    key(PersistKey + L"pnp", {{L"NeverRemovePids", L""}});
    // Already there before the run. The persisted setting has another name, NeverRemovePids, and
    // its empty text must not overwrite this value.
    key(L"HKLM\\Software\\Vextrel\\PnpSettings", {{L"PermanentNazoPids", L"kept"}});
    EXPECT_TRUE(PersistentSettingsApplier().apply());
    EXPECT_EQ(text(L"HKLM\\Software\\Vextrel\\Core", L"LayoutsPersistentGlobally"), L"yes");
    EXPECT_EQ(text(L"HKLM\\Software\\Vextrel\\PersistentDisplaysSettings", L"PIDs"),
              L"0x1,  junk;0x2");
    EXPECT_EQ(text(L"HKLM\\Software\\Vextrel\\PnpSettings", L"PermanentNazoPids"), L"kept");
}

TEST_F(PersistentSettingsTest, TheDriverSettingsWriterNeedsTheDeviceKeyAndReportsAFailedWrite) {
    // The constructor itself looks for the device key, so the key has to be made before a writer
    // can exist.
    EXPECT_THROW(KmdSettingsWriter(), KmdSettingsWriter::NotFoundException);
    key(KmdDeviceKey);
    const KmdSettingsWriter writer;
    writer.setAddSources(6);
    EXPECT_EQ(number(KmdDeviceKey, L"AddSources"), 6u);
    // Access is denied only after the writer was built, so the exception below comes from the
    // write and not from construction.
    os::testing::denyRegistryKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\vxkmd"
                                 "\\Device0");
    EXPECT_THROW(writer.setForceBasicModeVideo(1), KmdSettingsWriter::CannotWriteException);
}

} // namespace
} // namespace vx::tk::cleaner::test
