// The desktop manager reached through the entry slots, with displays registered in the
// director's place and the simulated adapter on the bus.
#include "core/entry/desktop/VxidDesktopManagerImpl.h"
#include "core/entry/tests/EntryFixture.h"
#include "core/platform/usb/BusVxid.h"
#include "core/sys/object/WeakIdentity.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "tools/vxhost/Descriptors.h"
#include "tools/vxhost/HostMonitors.h"
#include "tools/vxhost/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

// Reads the manager's own count of registered displays, so that a test can tell a record that is
// gone from one whose display has merely stopped being heard.
struct VxidDesktopManagerImplTestAccess {
    static std::size_t displayCount(const VxidDesktopManagerImpl& manager) {
        return manager.displayCount();
    }
};

} // namespace vx::tk::WindowsDrivers::IndirectDisplay

namespace vx::tk::test {
namespace {

using WindowsDrivers::IndirectDisplay::VxidDesktopManagerImpl;
using Event = posixvxm::VirtualDisplayEvent;
using WindowsDrivers::IndirectDisplay::HresultFail;
using WindowsDrivers::IndirectDisplay::HresultInvalidArgument;

// The manager is a single instance for the whole process, so a display left registered by one test
// would show in the next one's count. The checks for 0 below rely on each test cleaning up after
// itself.
std::size_t displayCount() {
    return WindowsDrivers::IndirectDisplay::VxidDesktopManagerImplTestAccess::displayCount(
        VxidDesktopManagerImpl::instance());
}

// Gives each test one adapter that has arrived and one display registered under Target. A failed
// ASSERT in SetUp skips the test body, but TearDown still runs.
class DesktopManager : public EntryTest {
protected:
    void SetUp() override {
        EntryTest::SetUp();
        // The adapter has to arrive first: its connection name, which ties the display to it, is
        // read from the bus afterwards.
        ASSERT_EQ(entry().ddiUsbDeviceArrived(adapter_.hostDevice()), 0);
        const auto devices = sys::usb::BusVxid::instance().getDevices();
        // Exactly one device, so that front() is surely this adapter and not one left over from an
        // earlier test.
        ASSERT_EQ(devices.size(), 1u);
        display_.info_.devicePath = devices.front()->connectionName();
        // The output index, announcement value and descriptor bytes differ from each other and
        // from Target, so a mix-up between them shows in the announcement tests. Tests may change
        // the output index or the descriptor after the display is added: the manager uses the
        // values present when Announce is raised.
        display_.info_.outputIndex = 2;
        display_.info_.announcementValue = 77;
        display_.info_.descriptor = {4, 5, 6};
        addDisplay(display_, Target);
    }
    void TearDown() override {
        // The displays leave before the adapter, so that every departure can be told.
        removeAddedDisplays();
        // Tests that unplug the adapter themselves come through here too, so removing a device
        // that has already left must also return 0.
        EXPECT_EQ(entry().ddiUsbDeviceRemoved(adapter_.hostDevice()), 0);
        EntryTest::TearDown();
    }

    static constexpr std::uint32_t Target = 3;
    // Tests that plug the adapter in again repeat these three arguments, which gives the second
    // device the same connection name as this one.
    host::ScriptedDevice adapter_{host::adapterScript(0x1234, 0x01AB, u"E1")};
    FakeDisplay display_;
};

TEST_F(DesktopManager, UnknownTargetsAreRefused) {
    // A value that no buffer index takes. An unknown target must leave it alone, whereas a
    // time-out on a known target does write the index.
    std::uint32_t index = 9;
    EXPECT_EQ(entry().ddiSetDisplayReady(42), HresultInvalidArgument);
    EXPECT_EQ(entry().ddiAcquireBuffer(42, &index), HresultInvalidArgument);
    EXPECT_EQ(index, 9u);
    std::uint8_t byte = 0;
    // The size and the buffer are valid in both DDC calls, so the refusal can only come from the
    // target.
    EXPECT_FALSE(entry().ddiDdcWrite(42, 0, 1, &byte));
    EXPECT_FALSE(entry().ddiDdcRead(42, 0, 1, &byte));
    EXPECT_TRUE(host_.modes(42).empty());
    std::uint32_t size = 1234;
    entry().ddiGetEdid(42, &size, nullptr);
    EXPECT_EQ(size, 1234u) << "nothing written for an unknown target";
    // Six entry points are tried, each logging at least one line. The bound is a minimum because
    // the host's mode query may make more than one call.
    EXPECT_GE(sys::test::linesWith("ERROR", "target 42 is not registered").size(), 6u);
}

// The host gives left, top, right and bottom; the display gets left, top, width and height. {10,
// 20, 110, 70} becomes 100 by 50, and an inverted rectangle such as {50, 50, 40, 30} keeps its
// negative sizes, -10 by -20, rather than being dropped or reordered.
TEST_F(DesktopManager, PresentConvertsEdgesToSizesInTheHostsOrder) {
    // High - Low is 4294967295, too large for 32 signed bits, so the size is held at High. Low -
    // High is as far out on the other side and is held at Low. A plain 32-bit subtraction would
    // overflow, giving 1 by -1 where it wraps.
    constexpr std::int32_t Low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t High = std::numeric_limits<std::int32_t>::max();
    const _MUXCOREDDI_RECT rects[] = {{10, 20, 110, 70},
                                      {0, 0, 1, 1},
                                      {50, 50, 40, 30},
                                      {Low, Low, High, High},
                                      {High, 0, Low, 1}};
    entry().ddiPresentDirtyRects(Target, 0, rects, 5);
    // A null list with a count of 0 is still a frame: the display must be told of buffer 1, with
    // no rectangles.
    entry().ddiPresentDirtyRects(Target, 1, nullptr, 0);
    const auto presented = display_.presented();
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[0].first, 0u);
    EXPECT_EQ(presented[0].second,
              (posixvxm::DirtyRects{{10, 20, 100, 50},
                                    {0, 0, 1, 1},
                                    {50, 50, -10, -20},
                                    // Sizes beyond 32 bits are held at the largest there are.
                                    {Low, Low, High, High},
                                    {High, 0, Low, 1}}));
    EXPECT_EQ(presented[1].first, 1u);
    EXPECT_TRUE(presented[1].second.empty());
}

// Nothing raises the ready flag here, so the acquire waits its full time. The index is written
// even though the call fails, which is why 7 must have become 1.
TEST_F(DesktopManager, AcquireTimesOutWithEFailAndStillWritesTheIndex) {
    const _MUXCOREDDI_RECT whole{0, 0, 8, 8};
    entry().ddiPresentDirtyRects(Target, 0, &whole, 1); // the host draws into buffer 1 next
    std::uint32_t index = 7;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(entry().ddiAcquireBuffer(Target, &index), HresultFail);
    // The wait is about one second; the bound sits 10 ms lower to allow for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(990));
    EXPECT_EQ(index, 1u);
}

// Two things are tracked: a ready flag, raised by ddiSetDisplayReady or DrawNext and left raised
// by an acquire, and the buffer index, which starts at 0 and flips with each present. The steps
// build on each other, so their order matters.
TEST_F(DesktopManager, ReadyFlagCyclesWithPresentAndTheDisplaysEvent) {
    std::uint32_t index = 7;
    EXPECT_EQ(entry().ddiSetDisplayReady(Target), 0);
    EXPECT_EQ(entry().ddiAcquireBuffer(Target, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(entry().ddiAcquireBuffer(Target, &index), 0) << "stays raised until a present";
    entry().ddiPresentDirtyRects(Target, 0, nullptr, 0);
    display_.raise(Event::DrawNext, Target);
    EXPECT_EQ(entry().ddiAcquireBuffer(Target, &index), 0);
    EXPECT_EQ(index, 1u);
    // Buffer 1 was due. The index still flips from its own value, 1 to 0; had it been worked out
    // from the presented buffer 0, the next acquire would give 1.
    entry().ddiPresentDirtyRects(Target, 0, nullptr, 0); // a mismatch is logged, index flips
    EXPECT_FALSE(sys::test::linesWith("ERROR", "presents buffer 0").empty());
    display_.raise(Event::DrawNext, Target);
    EXPECT_EQ(entry().ddiAcquireBuffer(Target, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(display_.presented().back().first, 0u) << "the display gets the host's index";
}

// The connection value is only stored when it comes; the arrival uses the last one stored. Each
// round overwrites the one before, so a stale value would show as the previous row's technology.
TEST_F(DesktopManager, AnnouncesWithTheOutputTechnologyOfTheLatestConnectionValue) {
    struct Case {
        std::uint32_t outputKind;
        std::uint32_t technology;
    };
    // Pairs of the value the display sends and the technology the host must be told. Values
    // outside the known range, such as 8 and 0xFFFFFFFF, fall back to 0.
    const Case cases[] = {{0, 0},  {1, 6},  {2, 0}, {3, 4}, {4, 5},
                          {5, 10}, {6, 11}, {7, 4}, {8, 0}, {0xFFFFFFFF, 0}};
    std::size_t expectedArrivals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputKind);
        display_.raise(Event::ConnectionValue, Target, c.outputKind);
        display_.raise(Event::Announce, Target);
        const auto arrivals = host::HostMonitors::instance().arrivals();
        // The same display is announced ten times without leaving in between, and each
        // announcement adds one arrival to the host's list.
        ASSERT_EQ(arrivals.size(), ++expectedArrivals);
        EXPECT_EQ(arrivals.back().hostDevice, adapter_.hostDevice());
        EXPECT_EQ(arrivals.back().target, Target);
        EXPECT_EQ(arrivals.back().outputIndex, 2u);
        EXPECT_EQ(arrivals.back().technology, c.technology);
    }
    const auto announcements = host::HostMonitors::instance().announcements();
    ASSERT_FALSE(announcements.empty());
    EXPECT_EQ(announcements.back().value, 77u);
    EXPECT_EQ(announcements.back().descriptor, (std::array<std::uint8_t, 3>{4, 5, 6}));
}

// Only the first byte decides: {0, 2, 3} is replaced as a whole, so the 2 and the 3 are lost as
// well.
TEST_F(DesktopManager, ADescriptorRecordStartingWithZeroIsAnnouncedAsOnes) {
    display_.info_.descriptor = {0, 2, 3};
    display_.raise(Event::Announce, Target);
    const auto announcements = host::HostMonitors::instance().announcements();
    ASSERT_EQ(announcements.size(), 1u);
    EXPECT_EQ(announcements[0].descriptor, (std::array<std::uint8_t, 3>{1, 1, 1}));
    EXPECT_EQ(host::HostMonitors::instance().arrivals().at(0).technology, 0u)
        << "no connection value yet: output kind 0";
}

TEST_F(DesktopManager, ADisplayOfAnotherDeviceIsNotAnnounced) {
    // The display is taken out and added again so that its registration starts with the new device
    // path, rather than changing the path of a display already tied to the adapter.
    removeDisplay(display_);
    display_.info_.devicePath = "USB_none";
    addDisplay(display_, Target);
    display_.raise(Event::Announce, Target);
    EXPECT_TRUE(host::HostMonitors::instance().announcements().empty());
}

// An adapter unplugged and plugged in again has the same connection name. A display of the
// first arrival whose announcement or departure comes late (its viewer was held up) belongs to a
// device the host has already taken away: told under the new arrival's handle, the host would
// count it among the new adapter's monitors and then see it depart.
TEST_F(DesktopManager, ADisplayOfAnAdapterThatLeftIsNotToldUnderItsReturn) {
    // The adapter leaves while display_ is still registered, which leaves the manager with a
    // display whose device is gone.
    ASSERT_EQ(entry().ddiUsbDeviceRemoved(adapter_.hostDevice()), 0);
    host::ScriptedDevice returned{host::adapterScript(0x1234, 0x01AB, u"E1")};
    ASSERT_EQ(entry().ddiUsbDeviceArrived(returned.hostDevice()), 0);
    const auto devices = sys::usb::BusVxid::instance().getDevices();
    // Kept in a variable and checked at the end: an ASSERT here would return before the second
    // adapter is removed, leaving it on the bus for later tests.
    const bool sameName =
        devices.size() == 1 && devices.front()->connectionName() == display_.info_.devicePath;

    display_.raise(Event::Announce, Target);
    removeDisplay(display_);
    host::HostMonitors& monitors = host::HostMonitors::instance();
    // The counts are taken before the second display comes, so that what the late one caused can
    // be told from what the second one causes.
    const std::size_t lateArrivals = monitors.arrivals().size();
    const std::size_t lateDepartures = monitors.departures().size();
    // The counterpart: a display with the same details, but added after the return, must be
    // announced and withdrawn under the new handle. Without it, a manager that told the host
    // nothing would pass.
    FakeDisplay ofTheReturn;
    ofTheReturn.info_ = display_.info_;
    addDisplay(ofTheReturn, Target);
    ofTheReturn.raise(Event::Announce, Target);
    removeDisplay(ofTheReturn);
    EXPECT_EQ(entry().ddiUsbDeviceRemoved(returned.hostDevice()), 0);

    EXPECT_TRUE(sameName) << "the adapter came back under its name";
    EXPECT_EQ(lateArrivals, 0u) << "the display of the first arrival is not announced";
    EXPECT_EQ(lateDepartures, 0u) << "nor withdrawn";
    const auto arrivals = monitors.arrivals();
    const auto departures = monitors.departures();
    ASSERT_EQ(arrivals.size(), lateArrivals + 1);
    EXPECT_EQ(arrivals.back().hostDevice, returned.hostDevice());
    ASSERT_EQ(departures.size(), lateDepartures + 1);
    EXPECT_EQ(departures.back().hostDevice, returned.hostDevice());
}

// The display may also be added only after its adapter left and came back: its viewer was paired
// just before the adapter left. It belongs to the first arrival, whatever the name says: told
// under the return's handle, the host would set up a monitor the new adapter does not have,
// under targets that the return's own displays take next. A display whose device is on no bus
// (network displays) is still told under the device of its name.
TEST_F(DesktopManager, ADisplayAddedAfterItsAdapterCameBackIsNotToldUnderTheReturn) {
    // Taken while the first device is still on the bus. After the removal the bus lists only its
    // successor, which has the same name.
    const sys::WeakIdentity first(sys::usb::BusVxid::instance().getDevices().front());
    ASSERT_EQ(entry().ddiUsbDeviceRemoved(adapter_.hostDevice()), 0);
    host::ScriptedDevice returned{host::adapterScript(0x1234, 0x01AB, u"E1")};
    ASSERT_EQ(entry().ddiUsbDeviceArrived(returned.hostDevice()), 0);
    const auto devices = sys::usb::BusVxid::instance().getDevices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_EQ(devices.front()->connectionName(), display_.info_.devicePath)
        << "the adapter came back under its name";
    // The final check accepts no error line at all, so lines logged before this point must not
    // count.
    sys::test::clearLines();

    // None of these is Target, which display_ still holds; adding a display under a taken target
    // would replace the earlier one.
    constexpr std::uint32_t LateTarget = 4;
    constexpr std::uint32_t OwnTarget = 5;
    constexpr std::uint32_t UntaggedTarget = 6;
    // All three displays carry the same device path and differ only in arrival: the first device,
    // the present one, or none set. So the name alone cannot decide which are told.
    FakeDisplay late;
    late.info_ = display_.info_;
    late.info_.arrival = first;
    FakeDisplay own;
    own.info_ = display_.info_;
    own.info_.arrival = sys::WeakIdentity(devices.front());
    FakeDisplay untagged;
    untagged.info_ = display_.info_;
    for (auto [display, target] : {std::pair{&late, LateTarget}, std::pair{&own, OwnTarget},
                                   std::pair{&untagged, UntaggedTarget}}) {
        addDisplay(*display, target);
        display->raise(Event::Announce, target);
    }
    // Removed in the order they were added, so that departures can be compared with the same
    // ordered list as arrivals.
    for (FakeDisplay* display : {&late, &own, &untagged})
        removeDisplay(*display);
    EXPECT_EQ(entry().ddiUsbDeviceRemoved(returned.hostDevice()), 0);

    host::HostMonitors& monitors = host::HostMonitors::instance();
    std::vector<std::pair<void*, std::uint32_t>> arrivals;
    for (const host::MonitorArrival& arrival : monitors.arrivals())
        arrivals.emplace_back(arrival.hostDevice, arrival.target);
    std::vector<std::pair<void*, std::uint32_t>> departures;
    for (const host::MonitorDeparture& departure : monitors.departures())
        departures.emplace_back(departure.hostDevice, departure.target);
    // LateTarget is missing on purpose: that display is neither announced nor withdrawn. display_
    // is not in the list either, as it is not announced here and stays registered until TearDown.
    const std::vector<std::pair<void*, std::uint32_t>> expected{
        {returned.hostDevice(), OwnTarget}, {returned.hostDevice(), UntaggedTarget}};
    EXPECT_EQ(arrivals, expected);
    EXPECT_EQ(monitors.announcements().size(), 2u);
    EXPECT_EQ(departures, expected);
    EXPECT_TRUE(sys::test::linesWith("ERROR", "").empty()) << "an unplug's race, not a fault";
}

TEST_F(DesktopManager, ADisplayThatNamesNoOutputIsNotAnnounced) {
    // The default of a fresh DisplayDeviceInfo is what means "no output"; taking it from there
    // keeps the test right if that default changes.
    display_.info_.outputIndex = posixvxm::DisplayDeviceInfo().outputIndex;
    display_.raise(Event::Announce, Target);
    EXPECT_TRUE(host::HostMonitors::instance().announcements().empty());
    EXPECT_TRUE(host::HostMonitors::instance().arrivals().empty());
    EXPECT_EQ(sys::test::linesWith("ERROR", "names no output").size(), 1u);
}

// The filling calls obey the count the caller passes in, even when there is more to give: 100 of
// 256 bytes, 2 of 3 modes.
TEST_F(DesktopManager, EdidAndModesAreCountedThenFilled) {
    std::vector<std::uint8_t> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    display_.edid_ = sys::Edid(bytes.data(), bytes.size());
    display_.modes_ = {{640, 480, 24, 60}, {800, 600, 16, 75}, {1024, 768, 24, 60}};

    EXPECT_EQ(host_.edid(Target), bytes);
    // The filler 0xEE is 238, while the first 100 bytes of the EDID are 0 to 99, so a byte left
    // unwritten cannot pass for a right one.
    std::vector<std::uint8_t> small(100, 0xEE);
    std::uint32_t size = 100;
    entry().ddiGetEdid(Target, &size, small.data());
    EXPECT_EQ(size, 100u) << "a filling call leaves the size as given";
    EXPECT_TRUE(std::equal(small.begin(), small.end(), bytes.begin()));

    const auto modes = host_.modes(Target);
    ASSERT_EQ(modes.size(), 3u);
    EXPECT_EQ(modes[1].width, 800u);
    EXPECT_EQ(modes[1].height, 600u);
    EXPECT_EQ(modes[1].refresh, 75u);
    // The array has one slot more than the count passed, so that a write past the count lands in
    // memory the test owns and can be seen.
    _MUXCOREDDI_MODE two[3] = {};
    std::uint32_t count = 2;
    entry().ddiGetModes(Target, &count, two);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(two[1].width, 800u);
    EXPECT_EQ(two[2].width, 0u) << "nothing beyond the count given";
}

// The recorded list shows what the manager adds to the host's calls: a depth of 24 the host's mode
// does not carry, an "on" before any state call, and a "remove 5" ahead of "add", so that a buffer
// index is cleared before it is filled. State 0x100 turns the display off and 1 turns it on.
TEST_F(DesktopManager, ModeSurfaceAndStateCallsReachTheDisplay) {
    const _MUXCOREDDI_MODE mode{1280, 1024, 60};
    entry().ddiSetMode(Target, &mode);
    // Only the address matters: it stands in for a surface handle and is compared as a number.
    int surface = 0;
    entry().ddiAssignSurface(Target, &surface, 5, 1280, 1024, 5120);
    entry().ddiReleaseSurface(Target, 5);
    entry().ddiFlush(Target);
    entry().ddiSetDisplayState(Target, 0x100);
    entry().ddiSetDisplayState(Target, 1);
    const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(&surface));
    EXPECT_EQ(display_.calls(),
              (std::vector<std::string>{"mode 1280x1024x24@60", "on", "remove 5",
                                        "add " + handle + " 5 1280 1024 5120 top-down", "remove 5",
                                        "flush", "off", "on"}));
}

TEST_F(DesktopManager, DdcNeedsASizeABufferAndAPairedDisplay) {
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(entry().ddiDdcWrite(Target, 0, 0, buffer));
    EXPECT_FALSE(entry().ddiDdcRead(Target, 0, 4, nullptr));
    // The core's director has its DDC path, but no viewer serves this display.
    EXPECT_FALSE(entry().ddiDdcRead(Target, 0, 4, buffer));
}

// Registration is one display per target. Adding the same display again changes nothing, while
// another display takes over the target and the earlier one's subscription is dropped.
TEST_F(DesktopManager, AddingATargetAgainLeavesTheEarlierDisplaysEvents) {
    FakeDisplay other;
    other.info_ = display_.info_;
    addDisplay(display_, Target);
    EXPECT_EQ(display_.handlerCount(), 1u) << "the same display is subscribed once";
    addDisplay(other, Target);
    EXPECT_EQ(display_.handlerCount(), 0u);
    EXPECT_EQ(other.handlerCount(), 1u);
    display_.raise(Event::Announce, Target); // no longer heard
    EXPECT_TRUE(host::HostMonitors::instance().announcements().empty());
    other.raise(Event::Announce, Target);
    EXPECT_EQ(host::HostMonitors::instance().announcements().size(), 1u);
    // other is local to this test, so it has to be unregistered before it goes out of scope; it no
    // longer exists when TearDown runs.
    removeDisplay(other);
    EXPECT_EQ(displayCount(), 0u);
    removeDisplay(display_); // its record went with the replacement: nothing left to do
}

// A display has one record, under its latest target. Removal names the display and not a target,
// so a second record would leave the count at 1 and a handler still subscribed.
TEST_F(DesktopManager, ADisplayAddedAgainUnderASecondTargetMovesThereSubscribedOnce) {
    addDisplay(display_, Target + 1);
    EXPECT_EQ(display_.handlerCount(), 1u);
    EXPECT_EQ(displayCount(), 1u);
    display_.raise(Event::Announce, Target + 1);
    EXPECT_EQ(host::HostMonitors::instance().announcements().size(), 1u);
    removeDisplay(display_);
    EXPECT_EQ(display_.handlerCount(), 0u);
    EXPECT_EQ(displayCount(), 0u);
}

// A display whose own thread died takes no frame any more: the first present withdraws it from
// the host, once, instead of failing every present after it.
TEST_F(DesktopManager, ADisplayWhoseThreadEndedIsWithdrawnFromTheHostOnce) {
    display_.raise(Event::Announce, Target);
    display_.running = false;
    const _MUXCOREDDI_RECT rect{0, 0, 8, 8};
    // Three frames against one expected departure: the second and third present must find the
    // display already withdrawn.
    for (int frame = 0; frame < 3; ++frame)
        entry().ddiPresentDirtyRects(Target, 0, &rect, 1);
    EXPECT_TRUE(display_.presented().empty());
    ASSERT_EQ(host::HostMonitors::instance().departures().size(), 1u);
    EXPECT_EQ(host::HostMonitors::instance().departures()[0].target, Target);
    removeDisplay(display_);
    EXPECT_EQ(host::HostMonitors::instance().departures().size(), 1u) << "told once";
}

// The ready flag is not raised, so the acquire would wait about a second by itself; removal has to
// end that wait.
TEST_F(DesktopManager, RemovalWakesAWaitingAcquireAndReturnsAfterIt) {
    std::promise<void> entered;
    // The async policy is needed: a deferred task would run only at get(), and the wait for
    // entered would not end.
    auto waiter = std::async(std::launch::async, [&] {
        std::uint32_t index = 0;
        entered.set_value();
        return entry().ddiAcquireBuffer(Target, &index);
    });
    entered.get_future().wait();
    // entered is set just before the call, not inside it; the pause gives the other thread time to
    // reach its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto begin = std::chrono::steady_clock::now();
    removeDisplay(display_);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    // This tells a wake from a time-out: a wait that ran out would return HresultFail.
    EXPECT_EQ(waiter.get(), 0);
    EXPECT_EQ(display_.handlerCount(), 0u);
    // The departure is told even though this display did not raise Announce in this test.
    const auto departures = host::HostMonitors::instance().departures();
    ASSERT_EQ(departures.size(), 1u);
    EXPECT_EQ(departures[0].target, Target);
    EXPECT_EQ(departures[0].hostDevice, adapter_.hostDevice());
}

} // namespace
} // namespace vx::tk::test
