/*
 * Checks the branding engine and the Plug and Play client that feeds it. The engine runs between
 * fakes: a map of devices answers the getter, a list collects the setter's writes, and the
 * provider returns fixed names, so a test compares the exact writes in their order. The client is
 * tested with a recording manager and a recording engine, which show what it registers and how it
 * groups paths into passes. The last two tests change settings or the factory outside the test and
 * put them back.
 */
#include "core/platform/branding/BrandingEngine.h"
#include "core/platform/branding/VextrelUsbDeviceBrander.h"
#include "core/platform/usb/DeviceInterfaceGuid.h"
#include "core/sys/services/Services.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace vx::tk::branding {
namespace {

// The number after MI_ is hexadecimal and its case does not matter: "mi_0a" gives 10. An MI_ with
// no digits gives 0, while a text without MI_ gives 0xFFFF, so a missing number stays distinct
// from interface 0.
TEST(InterfaceNumberOf, ReadsTheHexadecimalNumberAfterMi) {
    struct Case {
        const char* hardwareId;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"USB\\VID_2E7A&PID_0100&MI_02", 2},    {"usb\\vid_2e7a&pid_0100&mi_0a&rev_0001", 10},
        {"USB\\VID_2E7A&PID_0100&MI_1F", 0x1F}, {"USB\\VID_2E7A&PID_0100&MI_", 0},
        {"USB\\VID_2E7A&PID_0100", 0xFFFF},     {"", 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interfaceNumberOf(c.hardwareId), c.expected) << c.hardwareId;
    }
}

// The system as the engine sees it: devices by path with a parent and a hardware id.
struct FakeDevice {
    std::string parent;
    std::string hardwareId;
};

// Answers from the test's own map, held by reference, so devices that a test adds after the engine
// is built are found too.
class FakeGetter : public IDevicePropertyGetter {
public:
    explicit FakeGetter(std::map<std::string, FakeDevice>& devices) : devices_(devices) {}
    void selectDevice(const std::string& path, const GUID&) override { selected_ = path; }
    std::string parentInstanceId() override {
        const auto found = devices_.find(selected_);
        // An unknown path gives "Unknown" as parent and an empty hardware id, the same answers the
        // real getter gives for a device it cannot find.
        return found == devices_.end() ? "Unknown" : found->second.parent;
    }
    std::string hardwareId() override {
        const auto found = devices_.find(selected_);
        return found == devices_.end() ? "" : found->second.hardwareId;
    }

private:
    std::map<std::string, FakeDevice>& devices_;
    std::string selected_;
};

// Records a write as "path=friendly name|manufacturer|description", so one string comparison
// covers the three texts.
class FakeSetter : public IDevicePropertySetter {
public:
    explicit FakeSetter(std::vector<std::string>& writes) : writes_(writes) {}
    bool setProperties(const std::string& path, const GUID&, const BrandingInfo& info) override {
        writes_.push_back(path + "=" + info.friendlyName + "|" + info.manufacturer + "|" +
                          info.description);
        return true;
    }

private:
    std::vector<std::string>& writes_;
};

// Describes any device as having names for interfaces 0 and 2 and no others; tests change the
// public branding field to vary the adapter's own names.
class FakeProvider : public IBrandingProvider {
public:
    bool describeDevice(sys::usb::Bus*, IInterfaceNameGetter&, const std::string&,
                        UsbDeviceDescription& description) override {
        description.interfaceNames = {{0, "Vextrel Display"}, {2, "Vextrel Audio"}};
        return true;
    }
    BrandingInfo brandingFor(const UsbDeviceDescription&) override { return branding; }
    BrandingInfo branding{"VX3 Dock", "Vextrel", ""};
};

// Stands in for the hub search, which these tests do not need because FakeProvider supplies the
// interface names itself.
class NoNames : public IInterfaceNameGetter {
public:
    InterfaceNames interfaceNames(const UsbDeviceDescription&) override { return {}; }
};

class BrandingEngineCase : public ::testing::Test {
protected:
    BrandingEngineCase() {
        auto provider = std::make_unique<FakeProvider>();
        // Taken before the move: the engine owns the provider from then on, and this plain pointer
        // lets a test change its branding. It is valid as long as engine_ lives.
        provider_ = provider.get();
        engine_ = std::make_unique<BrandingEngine>(
            std::move(provider), std::make_unique<FakeSetter>(writes_),
            std::make_unique<FakeGetter>(devices_), std::make_unique<NoNames>(), nullptr);
        // DISPLAY, AUDIO and NOMI share one parent and so belong to one adapter; OTHER has a
        // parent with different ids, and NOMI has no interface number.
        devices_["DISPLAY"] = {"USB\\VID_2E7A&PID_0100\\SN", "USB\\VID_2E7A&PID_0100&MI_00"};
        devices_["AUDIO"] = {"USB\\VID_2E7A&PID_0100\\SN", "USB\\VID_2E7A&PID_0100&MI_02"};
        devices_["OTHER"] = {"USB\\VID_1234&PID_0001\\X", "USB\\VID_1234&PID_0001&MI_02"};
        devices_["NOMI"] = {"USB\\VID_2E7A&PID_0100\\SN", "USB\\VID_2E7A&PID_0100"};
    }

    // Declared before engine_ so that they outlive it, as the getter and setter inside the engine
    // hold references to them.
    std::map<std::string, FakeDevice> devices_;
    std::vector<std::string> writes_;
    FakeProvider* provider_;
    std::unique_ptr<BrandingEngine> engine_;
};

// Order of arrival must not matter: the audio function comes first and is held back, then written
// right after the display function that makes the adapter known.
TEST_F(BrandingEngineCase, AFunctionBeforeItsAdapterIsBrandedWhenTheAdapterArrives) {
    engine_->brand(audioInterfaceGuid, {"AUDIO"});
    EXPECT_TRUE(writes_.empty());
    engine_->brand(sys::usb::deviceInterfaceGuid, {"DISPLAY"});
    // The display function takes its texts from the branding, while AUDIO, interface 2 by its
    // MI_02, takes "Vextrel Audio" as friendly name and description and keeps the adapter's
    // manufacturer.
    EXPECT_EQ(writes_, (std::vector<std::string>{"DISPLAY=VX3 Dock|Vextrel|",
                                                 "AUDIO=Vextrel Audio|Vextrel|Vextrel Audio"}));
    // Later functions of a known adapter are branded at once.
    writes_.clear();
    engine_->brand(networkAdapterGuid, {"AUDIO"});
    EXPECT_EQ(writes_, (std::vector<std::string>{"AUDIO=Vextrel Audio|Vextrel|Vextrel Audio"}));
}

TEST_F(BrandingEngineCase, OtherMakersUnknownParentsAndUnnamedInterfacesWriteNothing) {
    engine_->brand(sys::usb::deviceInterfaceGuid, {"DISPLAY"});
    // Drops the write for DISPLAY, which was needed to make the adapter known, so that what
    // follows must add nothing.
    writes_.clear();
    // OTHER has a parent no display arrival announced, NOMI has the known parent but reads as
    // interface 0xFFFF, which has no name, and GONE is not in the map at all.
    engine_->brand(audioInterfaceGuid, {"OTHER", "NOMI", "GONE"});
    engine_->brand(sys::usb::deviceInterfaceGuid, {"GONE"});
    EXPECT_TRUE(writes_.empty());
}

// An identifier that could not be read is no key: two devices without one are not one adapter.
TEST_F(BrandingEngineCase, DevicesWhoseParentCannotBeReadAreNotTakenForOneAdapter) {
    // Both parents are empty and interface 2 has a name, so an engine that matched on the empty
    // text would brand FUNCTION as part of ADAPTER.
    devices_["ADAPTER"] = {"", "USB\\VID_2E7A&PID_0100&MI_00"};
    devices_["FUNCTION"] = {"", "USB\\VID_2E7A&PID_0200&MI_02"};
    engine_->brand(sys::usb::deviceInterfaceGuid, {"ADAPTER"});
    engine_->brand(audioInterfaceGuid, {"FUNCTION"});
    EXPECT_TRUE(writes_.empty());
}

// One pass lacks the manufacturer and the other the friendly name; neither may lead to a partial
// write.
TEST_F(BrandingEngineCase, TheDisplayFunctionNeedsBothNamesToBeWritten) {
    provider_->branding = BrandingInfo{"VX3 Dock", "", ""};
    engine_->brand(sys::usb::deviceInterfaceGuid, {"DISPLAY"});
    provider_->branding = BrandingInfo{"", "Vextrel", ""};
    engine_->brand(sys::usb::deviceInterfaceGuid, {"DISPLAY"});
    EXPECT_TRUE(writes_.empty());
}

// Records what the brander registers and replays an arrival to it.
class RecordingManager : public sys::IPnPEventManager {
public:
    // Logged is a virtual base here, so this most derived class has to initialise it.
    RecordingManager() : sys::Logger::Logged("RecordingManager") {}
    void addClient(sys::IPnPEventClient* client) override {
        added = client;
        // The entries are copied at the moment of registration, so a brander that registered
        // before adding its entries would fail the tests that count them.
        entries = client->interfaceGuids();
    }
    void removeClient(sys::IPnPEventClient* client) override { removed = client; }
    bool handleDeviceEvent(std::uint32_t, void*) override { return true; }

    sys::IPnPEventClient* added = nullptr;
    sys::IPnPEventClient* removed = nullptr;
    std::vector<sys::PnPInterfaceEntry> entries;
};

// Joins the paths of a pass into one string, so that two paths in one pass ("A;B;") differ from
// two passes ("A;" and "B;").
class RecordingEngine : public IBrandingEngine {
public:
    explicit RecordingEngine(std::vector<std::string>& passes) : passes_(passes) {}
    void brand(const GUID&, const std::vector<std::string>& paths) override {
        std::string pass;
        for (const auto& p : paths) {
            pass += p + ";";
        }
        passes_.push_back(pass);
    }

private:
    std::vector<std::string>& passes_;
};

TEST(VextrelUsbDeviceBrander, RegistersForArrivalsOfItsThreeClassesAndBrandsPendingPaths) {
    RecordingManager manager;
    std::vector<std::string> passes;
    {
        // The inner scope destroys the brander before the check that it was removed from the
        // manager.
        VextrelUsbDeviceBrander brander(manager, std::make_unique<RecordingEngine>(passes));
        ASSERT_EQ(manager.added, &brander);
        ASSERT_EQ(manager.entries.size(), 3u);
        EXPECT_EQ(manager.entries[0].interfaceGuid, sys::usb::deviceInterfaceGuid);
        EXPECT_EQ(manager.entries[1].interfaceGuid, networkAdapterGuid);
        EXPECT_EQ(manager.entries[2].interfaceGuid, audioInterfaceGuid);
        for (const auto& e : manager.entries) {
            EXPECT_EQ(e.events, sys::PnPArrival);
        }
        // Equal to none of the three classes, so "A" starts no pass and waits until "B" arrives
        // with a known one.
        const GUID foreign = {1, 2, 3, {}};
        brander.onArrival(foreign, "A");
        brander.onArrival(audioInterfaceGuid, "B");
        EXPECT_EQ(passes, (std::vector<std::string>{"A;B;"}));
    }
    EXPECT_NE(manager.removed, nullptr);
}

// Covers the path through the registry: no brander before a factory is installed, the real type
// afterwards.
TEST(VextrelUsbDeviceBrander, TheServiceRegistryBuildsTheRealBrander) {
    sys::test::removeMachineValue("Core", "DisableUsbDisplayAdapterBranding");
    RecordingManager manager;
    EXPECT_EQ(sys::createUsbDeviceBrander(manager), nullptr);
    // A null bus is allowed, and nothing in this test brands a device.
    installUsbDeviceBranderFactory(nullptr);
    auto brander = sys::createUsbDeviceBrander(manager);
    EXPECT_NE(dynamic_cast<VextrelUsbDeviceBrander*>(brander.get()), nullptr);
    EXPECT_EQ(manager.entries.size(), 3u);
    brander.reset();
    // The factory is shared by the whole process; clearing it restores the state that the null
    // check above relies on.
    sys::setUsbDeviceBranderFactory(nullptr);
}

TEST(VextrelUsbDeviceBrander, DisabledBrandingUsesTheNullEngine) {
    RecordingManager manager;
    sys::test::setMachineValue("Core", "DisableUsbDisplayAdapterBranding", "yes");
    {
        // A plain nullptr selects the constructor that takes a bus, because its conversion to a
        // pointer ranks above the one to unique_ptr. The brander serves here as the log that
        // createBrandingEngine asks for.
        const VextrelUsbDeviceBrander brander(manager, nullptr);
        EXPECT_NE(dynamic_cast<NullBrandingEngine*>(createBrandingEngine(nullptr, brander).get()),
                  nullptr);
    }
    // With the value gone the default applies, so the same call must now give the real engine.
    sys::test::removeMachineValue("Core", "DisableUsbDisplayAdapterBranding");
    const VextrelUsbDeviceBrander brander(manager, nullptr);
    EXPECT_NE(dynamic_cast<BrandingEngine*>(createBrandingEngine(nullptr, brander).get()), nullptr);
}

} // namespace
} // namespace vx::tk::branding
