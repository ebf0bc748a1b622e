/*
 * Checks how the Nazo manager builds its media from a table of creators and the machine's
 * settings, and how it maps names, listings, overrides and notifications between them and its
 * callers. Constructing the manager reads which media are enabled, and start() builds them,
 * filling the fixture's pointers to the fakes. Tests then fill the fakes under short addresses
 * such as "x" and expect full names such as "USB_x" from the manager. The settings live in a
 * registry root that the fixture holds for the whole test.
 */
#include "core/manager/connection/KnownConnectionTypes.h"
#include "core/manager/nazomanager/NazoManagerImpl.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include "core/manager/tests/ManagerDoubles.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

using test::adapter;
using test::FakeMedium;
using test::seedSetting;

// Each case gets a registry of its own.
class NazoManagerTest : public ::testing::Test {
protected:
    // A creator that hands out the medium and keeps a pointer to it.
    ConnectionTypeCreator medium(const std::string& keyword, FakeMedium*& made,
                                 std::uint32_t locality = ConnectionType::Local,
                                 bool enabled = true) {
        // Runs only when the manager builds the medium, so a pointer that is still null afterwards
        // means that it was never built. The pointer is captured by reference and has to outlive
        // the creator.
        return {[&made, locality] {
                    auto type = std::make_unique<FakeMedium>(locality);
                    made = type.get();
                    return type;
                },
                keyword, enabled, nullptr, isGuardedConnectionType(keyword)};
    }
    // Keeps order and duplicates, so that comparisons also check the sorting and the single
    // records.
    static std::vector<std::string> namesOf(const std::vector<AdapterInfo>& devices) {
        std::vector<std::string> names;
        for (const AdapterInfo& device : devices)
            names.push_back(device.name);
        return names;
    }
    // Writes to the machine's hive. A manager that is already started takes the value into account
    // at its next listing.
    void override(const std::string& name, const std::string& word) {
        seedSetting(true, "NazoManager\\DeviceOverrides", name, word);
    }

    os::testing::ScopedSystemRoot root_;
    FakeMedium* usb_ = nullptr;
    FakeMedium* ip_ = nullptr;
    FakeMedium* nul_ = nullptr;
};

TEST_F(NazoManagerTest, ResolvesNamesByKeywordAndRefusesNamesOfNoMedium) {
    NazoManagerImpl manager({medium("IP", ip_, ConnectionType::Remote), medium("USB", usb_)});
    manager.start();
    // Checked before the fakes are dereferenced, as the pointers are set only by start().
    ASSERT_TRUE(ip_ && usb_);
    usb_->described["x"] = adapter("x", 512, "", 7);
    const AdapterInfo info = manager.describeDevice("USB_x");
    EXPECT_EQ(info.name, "USB_x");
    EXPECT_EQ(info.extra, 7u);
    // The "#1F" after the keyword does not hinder the match: the USB medium is still asked for
    // "x".
    EXPECT_TRUE(manager.isPresent("USB#1F_x"));
    // A known medium without the device gives false. A name that belongs to no medium makes the
    // same call throw code 6, as the loop below shows.
    EXPECT_FALSE(manager.isPresent("USB_y"));
    // Never handed whole to the first medium, which would dial it as a network address.
    for (const char* name : {"x", "10.0.0.1", "IPAD_x", "usb_x"}) {
        try {
            manager.isPresent(name);
            ADD_FAILURE() << name << " was resolved";
        } catch (const sys::ErrorCodeException& error) {
            EXPECT_EQ(error.getCode(), 6) << name;
        }
    }
    NazoManagerImpl empty({});
    empty.start();
    EXPECT_THROW(empty.describeDevice("USB_x"), sys::ErrorCodeException);
}

TEST_F(NazoManagerTest, ListsMediaOfTheMaskSortedUnderFullNames) {
    NazoManagerImpl manager({medium("USB", usb_), medium("IP", ip_, ConnectionType::Remote)});
    manager.start();
    // Given out of order on purpose. The table has USB first as well, yet the joint listing starts
    // with IP, so the sorting goes by full name across media.
    usb_->listed = {adapter("b", 512), adapter("a", 512)};
    ip_->listed = {adapter("10.0.0.1", 512)};
    EXPECT_EQ(namesOf(manager.listDevices(1)), (std::vector<std::string>{"USB_a", "USB_b"}));
    // Bit 1 of the mask selects local media and bit 2 remote ones; 3 asks for both.
    EXPECT_EQ(namesOf(manager.listDevices(2)), (std::vector<std::string>{"IP_10.0.0.1"}));
    EXPECT_EQ(namesOf(manager.listDevices(3)),
              (std::vector<std::string>{"IP_10.0.0.1", "USB_a", "USB_b"}));
}

TEST_F(NazoManagerTest, OverridesAddDevicesOfTheirLocalityOnce) {
    NazoManagerImpl manager({medium("USB", usb_), medium("NULL", nul_)});
    manager.start();
    usb_->listed = {adapter("a", 512)};
    usb_->described = {{"a", adapter("a", 512)}, {"s", adapter("s", 512)}};
    // The bare name "NULL" has nothing after the keyword, so its medium is asked for the empty
    // address.
    nul_->described = {{"", adapter("", 512)}};
    // The word decides the locality, not the medium: USB is local here, but "shared" puts this
    // device under mask 2.
    override("USB_s", "shared");
    override("USB_a", "local"); // listed by its medium as well: one record
    override("NULL", "dedicated");
    override("USB_gone", "local"); // cannot be described: left out
    override("USB_z", "Local");    // not a locality word
    EXPECT_EQ(namesOf(manager.listDevices(2)), (std::vector<std::string>{"USB_s"}));
    EXPECT_EQ(namesOf(manager.listDevices(1)), (std::vector<std::string>{"NULL", "USB_a"}));
    // Every medium's own listing only.
    EXPECT_EQ(namesOf(manager.listDevices(3)), (std::vector<std::string>{"USB_a"}));
    EXPECT_EQ(NazoManagerImpl::overrideLocality("remote"), 2u);
    // Words have to match exactly; the trailing space is enough to give 0, no locality.
    EXPECT_EQ(NazoManagerImpl::overrideLocality("local "), 0u);
}

TEST_F(NazoManagerTest, SettingsAreTheMachinesAndReadAtConstruction) {
    FakeMedium* file = nullptr;
    FakeMedium* pipe = nullptr;
    seedSetting(true, "NazoManager\\ConnectionTypes", "NULL", "false");
    seedSetting(false, "NazoManager\\ConnectionTypes", "USB", "false"); // a user's: ignored
    seedSetting(false, "NazoManager\\DeviceOverrides", "USB_u", "local");
    {
        NazoManagerImpl manager({medium("USB", usb_), medium("NULL", nul_), medium("FILE", file),
                                 medium("PIPE", pipe)});
        // Written between construction and start() and still without effect on this manager, which
        // has read its settings. The manager built further down does obey it.
        seedSetting(true, "NazoManager\\ConnectionTypes", "USB", "false"); // too late
        manager.start();
        EXPECT_NE(usb_, nullptr);
        EXPECT_EQ(nul_, nullptr);
        // File and pipe media need a machine value of their own, whatever the table says.
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(pipe, nullptr);
        // The device can be described, so only the fact that its override is a user's keeps it out
        // of the listing.
        usb_->described["u"] = adapter("u", 512);
        EXPECT_TRUE(manager.listDevices(1).empty());
    }
    // Still points to the medium of the manager that has just gone. The next one builds no USB
    // medium to overwrite it, so it has to be cleared for the null check.
    usb_ = nullptr;
    seedSetting(true, "NazoManager\\ConnectionTypes", "FILE", "true");
    NazoManagerImpl manager({medium("USB", usb_), medium("FILE", file), medium("PIPE", pipe)});
    manager.start();
    EXPECT_EQ(usb_, nullptr);
    EXPECT_NE(file, nullptr);
    EXPECT_EQ(pipe, nullptr);
}

TEST_F(NazoManagerTest, AMediumSwitchedOffOnTheMachineIsNeverBuilt) {
    bool switchedOn = false;
    ConnectionTypeCreator ip = medium("IP", ip_, ConnectionType::Remote);
    // The local is captured by reference, so copies of this creator in both tables see its later
    // change.
    ip.switchedOn = [&switchedOn] { return switchedOn; };
    {
        NazoManagerImpl manager({ip, medium("USB", usb_)});
        manager.start();
        EXPECT_EQ(ip_, nullptr);
        EXPECT_NE(usb_, nullptr);
    }
    // Takes effect for the manager built next, which asks the switch anew.
    switchedOn = true;
    NazoManagerImpl manager({ip});
    manager.start();
    EXPECT_NE(ip_, nullptr);
}

TEST_F(NazoManagerTest, TheNetworkMediaFollowTheMachinesNetworkSwitches) {
    const std::vector<ConnectionTypeCreator> table = knownConnectionTypes();
    for (const ConnectionTypeCreator& creator : table) {
        const bool network =
            creator.keyword == "IP" || creator.keyword == "IPAD" || creator.keyword == "VX3IP";
        // The cast asks whether a switch is set at all: only the three network media may have one.
        ASSERT_EQ(static_cast<bool>(creator.switchedOn), network) << creator.keyword;
        if (network) {
            EXPECT_FALSE(creator.switchedOn()) << creator.keyword << " is off by default";
        }
    }
    seedSetting(true, "Nazolib\\Network", "EnableIP", "yes");
    // The table was made before the value was written, so the switch reads the settings when it is
    // called. The indexes rely on the table's order.
    EXPECT_TRUE(table[0].switchedOn());
    EXPECT_FALSE(table[1].switchedOn());
    EXPECT_FALSE(table[2].switchedOn());
    seedSetting(true, "Nazolib\\Network", "EnableVX3IP", "yes");
    EXPECT_TRUE(table[2].switchedOn());
}

TEST_F(NazoManagerTest, MediaWithoutAnImplementationAreLeftOutAndTheNullOnesServeOverrides) {
    // Has to be written before the manager is built, or the VX3IP medium would be left out.
    seedSetting(true, "Nazolib\\Network", "EnableVX3IP", "yes");
    NazoManagerImpl manager(knownConnectionTypes());
    manager.start();
    EXPECT_THROW(manager.describeDevice("USB_1f"), sys::ErrorCodeException);
    EXPECT_EQ(manager.describeDevice("NULLVX3").port, 0x3000);
    EXPECT_EQ(manager.describeDevice("NULL_x").port, 512);
    EXPECT_EQ(manager.describeDevice("VX3IP_10.0.0.1").name, "VX3IP_10.0.0.1");
    // The null media describe what they are asked for but list nothing themselves; only an
    // override brings one into the listing.
    EXPECT_TRUE(manager.listDevices(1).empty());
    override("NULLVX3", "local");
    EXPECT_EQ(namesOf(manager.listDevices(1)), (std::vector<std::string>{"NULLVX3"}));
}

// Keeps the notifications it receives.
class NotificationRecorder : public sys::EventTemplate<DeviceNotificationEvent>::Handler {
public:
    void handle(const sys::EventTemplate<DeviceNotificationEvent>::Source*,
                const DeviceNotificationEvent& event) override {
        // Needs no lock, unlike the recorder for the device manager: here the notifications are
        // raised and received on the test's own thread.
        names.push_back(std::to_string(event.kind) + " " + event.connectionName);
    }
    std::vector<std::string> names;
};

TEST_F(NazoManagerTest, MediaNotificationsArePassedOnUnderFullNames) {
    NazoManagerImpl manager({medium("USB", usb_), medium("IP", ip_, ConnectionType::Remote)});
    manager.start();
    NotificationRecorder recorder;
    // Declared after the recorder and the manager, so the subscription ends before either of them
    // goes.
    sys::EventTemplate<DeviceNotificationEvent>::Listen listen(&recorder, &manager);
    usb_->notify({"1f", 0, nullptr, nullptr});
    ip_->notify({"10.0.0.1", 1, nullptr, nullptr});
    // Not one of the manager's media, so there is no keyword to put before its "x" and the
    // notification is dropped. It is passed in by a direct call because the manager does not
    // listen to this medium.
    FakeMedium stranger;
    manager.handle(&stranger, {"x", 0, nullptr, nullptr});
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"0 USB_1f", "1 IP_10.0.0.1"}));
}

} // namespace
} // namespace vx::nazo
