/*
 * Checks how a display configuration is written to a store and what it takes to be read back.
 * Saving puts the GUID, mode, attachment and a checksum into a DisplayConfiguration group; loading
 * verifies them and throws ConfigurationLoadError when something is missing, malformed or at odds
 * with the checksum. The tests work on an in-memory store, so a record can be altered between
 * saving and loading.
 */
#include "core/entry/director/DisplayConfiguration.h"
#include "core/dez/tests/ConnectionDoubles.h"
#include "core/entry/director/tests/ConfigurationTestAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vx::tk::desktop {
namespace {

using dez::ConfigurationLoadError;
using dez::test::MemoryStore;

// The same checksum is reached twice, by calling the function and by saving a record. The record
// needs its GUID set to nil for that; its untouched fields already match the 0 and true passed to
// the function.
TEST(DisplayConfiguration, ChecksumIsZlibsCrcOverTheStoredFields) {
    EXPECT_EQ(displayConfigurationChecksum(sys::Uuid::nil(), 0, true, {1920, 1080, 32, 60}),
              2015546658u);

    DisplayConfiguration configuration;
    DisplayConfigurationTestAccess::setGuid(configuration, sys::Uuid::nil());
    configuration.setPreferredMode({1920, 1080, 32, 60});
    MemoryStore store;
    configuration.save(store);
    sys::option::DataStore* group = store.child("DisplayConfiguration", false);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->get("Checksum").text, "2015546658");
    EXPECT_EQ(group->get("Mode").text, "1920x1080x32@60");
    EXPECT_EQ(group->get("GUID").text, "00000000-0000-0000-0000-000000000000");
}

// The number, the attachment and the mode are all moved off their defaults, so a field that load()
// skipped would show up as a difference.
TEST(DisplayConfiguration, LoadsWhatItSaved) {
    DisplayConfiguration saved;
    DisplayConfigurationTestAccess::setLastWdpNumber(saved, 3);
    saved.detach();
    saved.setPreferredMode({1280, 1024, 16, 75});
    MemoryStore store;
    saved.save(store);

    DisplayConfiguration loaded;
    ASSERT_NO_THROW(loaded.load(store));
    EXPECT_EQ(loaded.guid(), saved.guid());
    EXPECT_EQ(DisplayConfigurationTestAccess::lastWdpNumber(loaded), 3);
    EXPECT_FALSE(loaded.isAttached());
    EXPECT_EQ(loaded.preferredMode(), (sys::DisplayMode{1280, 1024, 16, 75}));
    EXPECT_EQ(loaded.checksum(), saved.checksum());
}

TEST(DisplayConfiguration, AnEmptyModeIsWrittenAsZeros) {
    MemoryStore store;
    DisplayConfiguration().save(store);
    EXPECT_EQ(store.child("DisplayConfiguration", false)->get("Mode").text, "0x0x0@0");
}

// One alteration of a saved group, with the name shown if the case fails and whether load() must
// then refuse the record.
struct Tampering {
    const char* what;
    std::function<void(sys::option::DataStore&)> edit;
    bool refused;
};

// The unaltered first case proves that the record loads before the others try to break it.
// Swapping depth and refresh keeps the same numbers, 32 and 60, in other places, so the checksum
// has to depend on position as well as value.
TEST(DisplayConfiguration, RefusesATamperedRecord) {
    const Tampering cases[] = {
        {"nothing", [](sys::option::DataStore&) {}, false},
        {"GUID in lower case",
         [](sys::option::DataStore& g) {
             // A GUID in lower case must load, so neither its parsing nor the checksum may depend
             // on the case of the stored text. The cast to unsigned char is needed because
             // std::tolower is undefined for negative values.
             std::string text = g.get("GUID").text;
             for (char& c : text)
                 c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
             g.set("GUID", text, sys::option::Program);
         },
         false},
        {"Attached flipped",
         [](sys::option::DataStore& g) { g.set("Attached", "false", sys::option::Program); }, true},
        {"refresh and depth swapped",
         [](sys::option::DataStore& g) { g.set("Mode", "1920x1080x60@32", sys::option::Program); },
         true},
        {"checksum removed", [](sys::option::DataStore& g) { g.remove("Checksum"); }, true},
        {"checksum not a number",
         [](sys::option::DataStore& g) { g.set("Checksum", "12ab", sys::option::Program); }, true},
        {"GUID not a GUID",
         [](sys::option::DataStore& g) { g.set("GUID", "display", sys::option::Program); }, true},
    };
    for (const Tampering& c : cases) {
        SCOPED_TRACE(c.what);
        DisplayConfiguration saved;
        saved.setPreferredMode({1920, 1080, 32, 60});
        MemoryStore store;
        saved.save(store);
        c.edit(*store.child("DisplayConfiguration", false));
        DisplayConfiguration loaded;
        if (!c.refused) {
            EXPECT_NO_THROW(loaded.load(store));
            continue;
        }
        // A try block is used instead of EXPECT_THROW so that the error code can be checked too;
        // each kind of refusal carries the same code.
        try {
            loaded.load(store);
            ADD_FAILURE() << "loaded";
        } catch (const ConfigurationLoadError& error) {
            EXPECT_EQ(error.getCode(), 0xC00C0003u);
        }
    }
}

TEST(DisplayConfiguration, AStoreWithoutTheGroupIsRefused) {
    MemoryStore store;
    DisplayConfiguration loaded;
    EXPECT_THROW(loaded.load(store), ConfigurationLoadError);
}

} // namespace
} // namespace vx::tk::desktop
