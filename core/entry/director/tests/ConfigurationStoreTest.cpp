/*
 * Checks what the configuration store makes, saves and finds again, against a registry model that
 * is set up anew for each case. The fixture's viewer double supplies names and monitor identities,
 * and brand writes the branding texts that shape a default pair. Cases load a pair, change or save
 * it, then look at the result through a new manager or directly in the registry. What carries over
 * between two loads is therefore only what reached the registry.
 */
#include "core/entry/director/DataStoreManager.h"
#include "core/entry/director/SourceConfiguration.h"
#include "core/entry/director/tests/ConfigurationTestAccess.h"
#include "core/entry/director/tests/DirectorDoubles.h"
#include "core/sys/option/RegistryDataStore.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::tk::posixvxm::test {
namespace {

using desktop::Activity;
using desktop::ActivityWhenDetached;

// A fresh registry model per case, with the stores the director would hand the store.
class ConfigurationStoreWorld : public ::testing::Test {
protected:
    // The body runs after the members are constructed, so root is already in place when the groups
    // are cleared.
    ConfigurationStoreWorld() { clearStoredGroups(); }
    // Replaces both stores, which a manager made earlier only borrows. That earlier manager must
    // not be used after the next call.
    std::unique_ptr<DataStoreManager> makeStore() {
        userRoot = std::make_unique<sys::option::RegistryDataStore>("", true);
        directorStore = std::make_unique<sys::option::RegistryDataStore>("VextrelManager", false);
        return std::make_unique<DataStoreManager>(userRoot.get(), directorStore.get(), &viewers);
    }
    // The manager is gone when the statement ends, so the returned pair must not depend on it.
    dez::ConfigurationPair load(const std::string& viewerName) {
        dez::ConfigurationPair pair;
        makeStore()->loadConfiguration(viewerName, pair);
        return pair;
    }
    // The cast to a reference throws std::bad_cast for a configuration of another type, which
    // fails the case instead of going on with a null pointer.
    static SourceConfiguration& sourceOf(dez::ConfigurationPair& pair) {
        return dynamic_cast<SourceConfiguration&>(*pair.source);
    }
    static ViewerConfiguration& viewerOf(dez::ConfigurationPair& pair) {
        return dynamic_cast<ViewerConfiguration&>(*pair.viewer);
    }
    // The stored groups as a fresh reader of the registry sees them.
    static std::vector<std::string> storedKeys() {
        sys::option::RegistryDataStore store("VextrelManager\\Configurations", false);
        std::vector<std::string> names;
        store.childNames(names);
        return names;
    }
    static void brand(const std::string& group, const std::string& name, const std::string& text) {
        sys::option::RegistryDataStore pid("PIDS\\00001234", false);
        pid.child(group, true)->set(name, text, sys::option::Program);
    }

    // Declared first and so destroyed last, after the stores that were opened while it was in
    // place.
    os::testing::ScopedSystemRoot root;
    ViewerProviderDouble viewers;
    std::unique_ptr<sys::option::RegistryDataStore> userRoot;
    std::unique_ptr<sys::option::RegistryDataStore> directorStore;
};

TEST_F(ConfigurationStoreWorld, AFirstConnectionGetsAnExtendingDisplay) {
    viewers.addViewer("USB1^0", "MON-1", false);
    const auto busDevice = std::make_shared<int>(0);
    viewers.arrival = sys::WeakIdentity(busDevice);
    dez::ConfigurationPair pair = load("USB1^0");
    SourceConfiguration& source = sourceOf(pair);
    // No branding is written in this case, so these are the built-in choices: Extend for a new
    // device and MirrorOff for the allowed activities.
    EXPECT_EQ(source.currentActivity(), Activity::Extend);
    EXPECT_TRUE(source.isCloneAllowed());
    EXPECT_EQ(source.activityWhenDetached(), ActivityWhenDetached::Clone);
    EXPECT_TRUE(source.isFirstConnect());
    EXPECT_EQ(source.o4VBehaviour().state, desktop::O4VBehaviour::Disabled);
    EXPECT_EQ(viewerOf(pair).contentHint(), contentHint::Auto);
    EXPECT_EQ(source.monitorName(), vxm::FallbackMonitorName);
    EXPECT_EQ(source.monitorHardwareId(), "Monitor\\VXL0001");
    EXPECT_EQ(source.deviceInfo().devicePath, "USB#USB1^0");
    EXPECT_EQ(source.deviceInfo().outputIndex, 2);
    EXPECT_EQ(source.deviceInfo().announcementValue, 7u);
    EXPECT_TRUE(source.deviceInfo().arrival.isOf(busDevice));
    EXPECT_TRUE(SourceConfiguration(source).deviceInfo().arrival.isOf(busDevice))
        << "a copy belongs to the same arrival";
}

TEST_F(ConfigurationStoreWorld, BrandingDecidesWhatANewDisplayDoes) {
    viewers.addViewer("V", "MON", false);
    viewers.addViewer("Blind", "", false);
    brand("OnNewDevice", "Activity", "Off");
    brand("Capabilities", "ActivitiesWhenDisabled", "Off");
    dez::ConfigurationPair pair = load("V");
    EXPECT_EQ(sourceOf(pair).currentActivity(), Activity::Off);
    // The display starts Off, yet the activity remembered for switching it on is Extend.
    EXPECT_EQ(desktop::SourceConfigurationTestAccess::lastOnActivity(sourceOf(pair)),
              Activity::Extend);
    EXPECT_FALSE(sourceOf(pair).isCloneAllowed());

    // Primary needs a valid monitor, which "Blind" lacks, so it becomes Off. MirrorOff leaves the
    // behaviour when detached alone, so the Off expected below comes from the monitor rule and not
    // from the capabilities.
    brand("OnNewDevice", "Activity", "Primary");
    brand("Capabilities", "ActivitiesWhenDisabled", "MirrorOff");
    dez::ConfigurationPair blind = load("Blind");
    EXPECT_EQ(sourceOf(blind).currentActivity(), Activity::Off);
}

TEST_F(ConfigurationStoreWorld, StoresUnderTheMonitorIdentityAndFindsItOnAnotherPort) {
    viewers.addViewer("A", "MON\\1", false);
    {
        dez::ConfigurationPair pair = load("A");
        // A number that a default pair would not be expected to carry shows later that B received
        // the stored pair.
        sourceOf(pair).setPreferredDisplayNumber(3);
        makeStore()->saveConfiguration(pair);
    }
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"MON 1"}));
    sys::option::RegistryDataStore group("VextrelManager\\Configurations\\MON 1", false);
    ASSERT_NE(group.child("Source", false), nullptr);
    ASSERT_NE(group.child("Viewer", false), nullptr);
    EXPECT_EQ(group.child("Source", false)->get("Type").text, "DesktopConfiguration");
    EXPECT_NE(group.child("Source", false)->child("DisplayConfiguration", false), nullptr);
    EXPECT_EQ(group.child("Viewer", false)->get("Identity").text, "A");

    // A has to go first: with both viewers showing the same identity, B would be looked up by its
    // own name and nothing would be found.
    viewers.removeViewer("A");
    viewers.addViewer("B", "MON\\1", false);
    dez::ConfigurationPair moved = load("B");
    EXPECT_EQ(sourceOf(moved).preferredDisplayNumber(), 3);
}

TEST_F(ConfigurationStoreWorld, TwoMonitorsOfOneIdentityAreKeptByViewerName) {
    viewers.addViewer("A", "MON", false);
    {
        dez::ConfigurationPair pair = load("A");
        makeStore()->saveConfiguration(pair);
    }
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"MON"}));
    // From here the identity is shared, so A's key changes from "MON" to "A". Nothing is stored
    // under "A" yet, so the load makes a new pair; saving it writes "A" and removes "MON".
    viewers.addViewer("B", "MON", false);
    dez::ConfigurationPair pair = load("A");
    makeStore()->saveConfiguration(pair);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"A"}));
}

TEST_F(ConfigurationStoreWorld, ATamperedRecordIsRefusedAndReplaced) {
    viewers.addViewer("A", "MON", false);
    {
        dez::ConfigurationPair pair = load("A");
        // A new pair is marked as a first connect, so a stored false tells a loaded pair from a
        // replacement.
        sourceOf(pair).setFirstConnect(false);
        makeStore()->saveConfiguration(pair);
        dez::ConfigurationPair again = load("A");
        EXPECT_FALSE(sourceOf(again).isFirstConnect());
    }
    {
        sys::option::RegistryDataStore display(
            "VextrelManager\\Configurations\\MON\\Source\\DisplayConfiguration", false);
        // Written directly to the registry, past SourceConfiguration::save, so the record no
        // longer loads. The true expected below shows that a new pair took its place.
        display.set("Attached", "no", sys::option::Program);
    }
    dez::ConfigurationPair pair = load("A");
    EXPECT_TRUE(sourceOf(pair).isFirstConnect());
}

TEST_F(ConfigurationStoreWorld, DeviceNamesNeverNestKeys) {
    // With no monitor identity, the key comes from the device name. Its backslashes would
    // otherwise be read as a path of nested keys, so they become spaces.
    viewers.addViewer("USB\\VID_1\\2", "", false);
    dez::ConfigurationPair pair = load("USB\\VID_1\\2");
    makeStore()->saveConfiguration(pair);
    EXPECT_EQ(storedKeys(), (std::vector<std::string>{"USB VID_1 2"}));

    // A viewer the provider does not know gives no key: its pair is not saved.
    dez::ConfigurationPair unknown = load("gone");
    makeStore()->saveConfiguration(unknown);
    EXPECT_EQ(storedKeys().size(), 1u);
}

TEST_F(ConfigurationStoreWorld, KnownDevicesAreSortedOnce) {
    auto store = makeStore();
    for (const char* name : {"b", "C", "a", "b"})
        store->addKnownNazo(name);
    // Read through a second manager, so the names must have reached the registry. The "b" added
    // twice appears once, and the capital sorts first.
    EXPECT_EQ(makeStore()->knownNazos(), (std::vector<std::string>{"C", "a", "b"}));
}

} // namespace
} // namespace vx::tk::posixvxm::test
