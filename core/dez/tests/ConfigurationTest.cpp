/*
 * Checks that a settings record writes its type name into a store and that a load accepts only a
 * store holding exactly that name. The load cases save with one record and load with another, so
 * the store is all that links the two.
 */
#include "core/dez/config/Configuration.h"
#include "core/dez/tests/ConnectionDoubles.h"

#include <gtest/gtest.h>

namespace vx::dez::test {
namespace {

TEST(Configuration, LoadsOnlySettingsSavedByARecordOfItsOwnType) {
    struct Case {
        const char* saved; // nullptr: nothing saved
        const char* loading;
        bool refused;
    };
    // The last two rows show that the match is exact: a difference in case or one trailing space
    // is enough for a refusal.
    const Case cases[] = {
        {"DesktopConfiguration", "DesktopConfiguration", false},
        {"DesktopConfiguration", "DisplayConfiguration", true},
        {nullptr, "NazoViewer", true},
        {"NazoViewer", "nazoviewer", true},
        {"NazoViewer", "NazoViewer ", true},
    };
    for (const Case& c : cases) {
        MemoryStore store;
        if (c.saved != nullptr)
            Configuration(c.saved).save(store);
        Configuration record(c.loading);
        // Both outcomes test refused, so a load that should have thrown and did not fails just
        // like one that threw without cause.
        try {
            record.load(store);
            EXPECT_FALSE(c.refused) << c.loading << " took " << (c.saved ? c.saved : "nothing");
        } catch (const ConfigurationLoadError& error) {
            EXPECT_TRUE(c.refused) << c.loading;
            EXPECT_EQ(error.getCode(), 0x40000005u);
            const ConfigurationLoadError copy = error;
            EXPECT_EQ(copy.getCode(), 0x40000005u);
        }
        EXPECT_EQ(ConfigurationTestAccess::typeName(record), c.loading)
            << "a load never changes the record's type";
    }
}

TEST(Configuration, WritesItsTypeAsSetByTheProgram) {
    MemoryStore store;
    Configuration("DisplayConfiguration").save(store);
    EXPECT_EQ(store.get("Type", sys::option::Scope::AnySide).text, "DisplayConfiguration");
    EXPECT_EQ(Configuration("DisplayConfiguration").getName(), "Configuration");
}

} // namespace
} // namespace vx::dez::test
