/*
 * Exercises the desktop source configuration and the posixvxm one that adds display fields to it.
 * Records are saved to and loaded from in-memory stores, and a test access struct reads the fields
 * that the checks need beyond the public calls. The tests cover what a fresh record writes, how
 * damaged values are taken on load, how operations move the current and last-on activity, and that
 * a copy keeps its identity without sharing state.
 */
#include "core/entry/director/SourceConfiguration.h"
#include "core/dez/tests/ConnectionDoubles.h"
#include "core/entry/director/tests/ConfigurationTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vx::tk::desktop {
namespace {

using dez::ConfigurationLoadError;
using dez::test::MemoryStore;

// Sorted, so that the names can be compared with a fixed list whatever order the store gives them
// in.
std::vector<std::string> valueNames(sys::option::DataStore& store) {
    std::vector<std::string> names;
    store.valueNames(names);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DesktopSourceConfiguration, ANewRecordWritesOnlyWhatTheProgramSet) {
    MemoryStore memory;
    sys::option::DataStore& store = memory;
    SourceConfiguration().save(store);
    // The whole list is compared, so one extra value written by save fails here. "Type" comes
    // first because std::string orders upper case before lower case.
    EXPECT_EQ(valueNames(store),
              (std::vector<std::string>{"Type", "activityWhenDetached", "id", "lastOnActivity"}));
    EXPECT_EQ(store.get("Type").text, "DesktopConfiguration");
    EXPECT_EQ(store.get("activityWhenDetached").text, "Clone");
    EXPECT_EQ(store.get("lastOnActivity").text, "Extend");
    // The display configuration is a child of the store, not a value, which is why the list of
    // names above does not show it.
    EXPECT_NE(store.child("DisplayConfiguration", false), nullptr);
}

TEST(DesktopSourceConfiguration, LoadRefusesAnotherTypeAndKeepsTheRestSound) {
    MemoryStore store;
    store.set("Type", "DisplayConfiguration", sys::option::Program, sys::option::Scope::AnySide);
    SourceConfiguration loaded;
    try {
        loaded.load(store);
        // Reached only when load returns normally; without it, a load that accepted the wrong type
        // would pass unnoticed.
        ADD_FAILURE() << "loaded";
    } catch (const ConfigurationLoadError& error) {
        EXPECT_EQ(error.getCode(), 0x40000005u);
    }

    SourceConfiguration saved;
    saved.setO4VBehaviour({O4VBehaviour::Enabled, 4, 5});
    // Saved into the store that still holds the wrong "Type": the load below succeeds only because
    // save writes over it.
    saved.save(store);
    // Damaged after the save, so these two values are the only unreadable ones in an otherwise
    // good record.
    store.set("id", "not a guid", sys::option::Program, sys::option::Scope::AnySide);
    store.set("activityWhenDetached", "Mirror", sys::option::Program, sys::option::Scope::AnySide);
    SourceConfiguration reloaded;
    // Gives the member a value other than the stored default "Clone". Finding Off after the load
    // then shows that the unknown "Mirror" left the member alone instead of resetting it.
    reloaded.disableWhenDetached();
    ASSERT_NO_THROW(reloaded.load(store));
    // Saved as Enabled but expected as Disabled: the cap of 4 comes back from the store, the state
    // does not.
    EXPECT_EQ(reloaded.o4VBehaviour().state, O4VBehaviour::Disabled);
    EXPECT_EQ(reloaded.o4VBehaviour().o4VCap, 4);
    EXPECT_EQ(reloaded.activityWhenDetached(), ActivityWhenDetached::Off);
    // A stored id that is no guid must not be taken over, and the object must still have an id
    // that can be read.
    EXPECT_NO_THROW(reloaded.id());
    EXPECT_NE(SourceConfigurationTestAccess::idText(reloaded), "not a guid");
}

// One row of the table: `prepare` brings a new configuration to the starting state, `operation` is
// the step under test, and `end` and `lastOn` are the activities expected after both.
struct Transition {
    const char* what;
    std::function<void(SourceConfiguration&)> prepare;
    std::function<void(SourceConfiguration&)> operation;
    Activity::Enum end;
    Activity::Enum lastOn;
};

// The last-on activity depends on the starting state. Cloning from the attached state leaves it at
// Extend, cloning from off makes it Clone, and switching off while cloning records Clone. Refusing
// clones while cloning ends in Off, and a later attempt to clone then gives Extend.
TEST(DesktopSourceConfiguration, ActivitiesFollowTheOperations) {
    const auto detachOff = [](SourceConfiguration& c) { c.switchOff(); };
    const auto detachClone = [](SourceConfiguration& c) { c.startCloning(); };
    const Transition cases[] = {
        {"attached, off", [](SourceConfiguration&) {}, detachOff, Activity::Off, Activity::Extend},
        {"attached, cloning", [](SourceConfiguration&) {}, detachClone, Activity::Clone,
         Activity::Extend},
        {"off, cloning", detachOff, detachClone, Activity::Clone, Activity::Clone},
        {"cloning, off", detachClone, detachOff, Activity::Off, Activity::Clone},
        {"cloning, extended", detachClone, [](SourceConfiguration& c) { c.extend(); },
         Activity::Extend, Activity::Extend},
        {"cloning, clones refused", detachClone,
         [](SourceConfiguration& c) { c.setCloneAllowed(false); }, Activity::Off, Activity::Clone},
        {"clones refused, cloning", [](SourceConfiguration& c) { c.setCloneAllowed(false); },
         detachClone, Activity::Extend, Activity::Extend},
        {"off after cloning, restored",
         [](SourceConfiguration& c) {
             // Cloning first leaves Clone as the last-on activity, so the restore cannot pass by
             // falling back to the initial Extend.
             c.startCloning();
             c.switchOff();
         },
         [](SourceConfiguration& c) { c.restoreLastActivity(); }, Activity::Clone, Activity::Clone},
    };
    for (const Transition& c : cases) {
        SCOPED_TRACE(c.what);
        SourceConfiguration configuration;
        // The rows named "attached" prepare nothing and rely on this starting state.
        EXPECT_EQ(configuration.currentActivity(), Activity::Extend);
        c.prepare(configuration);
        c.operation(configuration);
        EXPECT_EQ(configuration.currentActivity(), c.end);
        EXPECT_EQ(SourceConfigurationTestAccess::lastOnActivity(configuration), c.lastOn);
    }
}

TEST(DesktopSourceConfiguration, ACopyIsIndependent) {
    SourceConfiguration original;
    original.setMonitorName("Panel");
    const std::unique_ptr<SourceConfiguration> copy = original.copy();
    // A copy stands for the same record, so both ids are carried over, not made anew.
    EXPECT_EQ(SourceConfigurationTestAccess::idText(*copy),
              SourceConfigurationTestAccess::idText(original));
    EXPECT_EQ(copy->displayConfiguration()->guid(), original.displayConfiguration()->guid());
    // The first two changes land in the display configuration, so they would show in the original
    // if the copy shared that object.
    copy->detachDisplay();
    copy->setPreferredDisplayMode({800, 600, 32, 60});
    copy->setMonitorName("Other");
    EXPECT_TRUE(original.displayConfiguration()->isAttached());
    EXPECT_EQ(original.displayConfiguration()->preferredMode(), sys::DisplayMode{});
    EXPECT_EQ(original.monitorName(), "Panel");
}

} // namespace
} // namespace vx::tk::desktop

namespace vx::tk::posixvxm {
namespace {

TEST(DisplaySourceConfiguration, DefaultsAndCopiesKeepTheDisplaysOwnFields) {
    dez::test::MemoryStore store;
    SourceConfiguration configuration;
    configuration.save(store);
    // A mode that was never set is still written, as zeros.
    EXPECT_EQ(store.get("Modes", sys::option::Scope::AnySide).text, "0x0x0@0");

    configuration.setPreferredDisplayNumber(4);
    SourceConfigurationTestAccess::setMode(configuration, {1024, 768, 32, 60});
    DisplayDeviceInfo info;
    info.devicePath = "USB#1";
    info.outputIndex = 2;
    configuration.setDeviceInfo(info);
    const auto copy = configuration.copy();
    // A cast to a reference throws std::bad_cast on a mismatch, so this line also checks that
    // copy() keeps the derived type.
    const auto& display = dynamic_cast<const SourceConfiguration&>(*copy);
    EXPECT_EQ(display.preferredDisplayNumber(), 4);
    EXPECT_EQ(SourceConfigurationTestAccess::mode(display).get(),
              (sys::DisplayMode{1024, 768, 32, 60}));
    EXPECT_EQ(display.deviceInfo().devicePath, "USB#1");
    EXPECT_EQ(desktop::SourceConfigurationTestAccess::idText(display),
              desktop::SourceConfigurationTestAccess::idText(configuration));

    dez::test::MemoryStore copied;
    // The copy is saved, not the original, so a field lost in either the copying or the saving
    // shows after the load.
    copy->save(copied);
    SourceConfiguration loaded;
    ASSERT_NO_THROW(loaded.load(copied));
    EXPECT_EQ(loaded.preferredDisplayNumber(), 4);
    EXPECT_EQ(desktop::SourceConfigurationTestAccess::idText(loaded),
              desktop::SourceConfigurationTestAccess::idText(configuration));
    EXPECT_EQ(loaded.displayConfiguration()->guid(), configuration.displayConfiguration()->guid());
}

} // namespace
} // namespace vx::tk::posixvxm
