/*
 * Drives the reading and applying of desktop layouts against seeded display devices. The fixture
 * seeds them, then creates the API object and the strategy that works through it. load() fills one
 * model from the stored and one from the current settings; execute() turns models into change
 * calls, which displayChangeCalls() returns in order. A layout passed as the first argument of
 * execute() is staged and then committed, one passed as the second is applied without a commit.
 * Some tests call the API object directly, for restarts, window recovery and announcements.
 */
#include "setup/support/display/DesktopExceptions.h"
#include "setup/support/display/Win32DesktopApiStdImpl.h"
#include "setup/support/display/WinDesktopExecutionStrategy.h"

#include "os/DisplayTesting.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx::sys::display {
namespace {

using os::testing::ModelDisplayDevice;
using os::testing::ModelDisplaySettings;

constexpr char VideoKey[] = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\";

ModelDisplaySettings settingsAt(std::int32_t x, std::int32_t y, std::int32_t width = 1920,
                                std::int32_t height = 1080) {
    return ModelDisplaySettings{true, width, height, 32, 60, x, y};
}

// The name must not be empty, as its last character ends the device id: DISPLAY2 gives PID_2. The
// mode list holds 1920x1080 twice, which gives the load a repeat to drop.
ModelDisplayDevice modelDevice(const std::string& name, const std::string& key, std::uint32_t flags,
                               ModelDisplaySettings current, ModelDisplaySettings registry) {
    ModelDisplayDevice model;
    model.name = name;
    model.description = "Vextrel USB Display";
    model.id = "USB\\VID_1D5C&PID_" + name.substr(name.size() - 1);
    model.key = std::string(VideoKey) + key + "\\0000";
    model.stateFlags = flags;
    model.modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}, {1920, 1080, 32, 60}};
    model.current = current;
    model.registry = registry;
    return model;
}

// The strategy with its pauses counted instead of slept.
class QuickStrategy : public WinDesktopExecutionStrategy {
public:
    using WinDesktopExecutionStrategy::WinDesktopExecutionStrategy;
    int pauses = 0;

protected:
    void pauseBetweenLoads(std::uint32_t) override { ++pauses; }
};

struct ChangeCounter : EventTemplate<OSChangeEvent>::Handler {
    void handle(const EventTemplate<OSChangeEvent>::Source*, const OSChangeEvent& event) override {
        if (event.value == DisplaySettingsChanged)
            ++count;
    }
    // Atomic because the test polls it while the event may be delivered on another thread.
    std::atomic<int> count{0};
};

class DesktopStrategyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Seeding an empty list doubles as the probe for a display model. GTEST_SKIP leaves SetUp
        // at once, but TearDown still runs, then with two null pointers, which reset() accepts.
        if (!os::testing::setModelDisplays({}))
            GTEST_SKIP() << "the display tests change the desktop; they run on the model";
        // Bit 0x1 marks an attached device, 0x4 the primary and 0x8 a mirror. The second display
        // is at 1900 now but stored at 1920, so a test can tell which settings filled a model; at
        // 1900 it also overlaps the first display by 20 pixels.
        seed({modelDevice("\\\\.\\DISPLAY1", "{A}", 0x5, settingsAt(0, 0), settingsAt(0, 0)),
              modelDevice("\\\\.\\DISPLAY2", "{B}", 0x1, settingsAt(1900, 0), settingsAt(1920, 0)),
              modelDevice("\\\\.\\DISPLAYV1", "{M}", 0x8, {}, settingsAt(0, 0, 1024, 768))});
        api_ = createWin32DesktopApi(nullptr);
        strategy_ = std::make_unique<QuickStrategy>(*api_);
    }
    void TearDown() override {
        // The strategy was built on a reference to the API object, so it has to go first.
        strategy_.reset();
        api_.reset();
    }
    static void seed(const std::vector<ModelDisplayDevice>& devices) {
        os::testing::setModelDisplays(devices);
    }

    os::testing::ScopedSystemRoot root_;
    std::unique_ptr<IWin32DesktopApi> api_;
    std::unique_ptr<QuickStrategy> strategy_;
};

TEST_F(DesktopStrategyTest, LoadsStoredAndCurrentSettingsWithNumberedIdentities) {
    DesktopInternalModel stored("stored");
    DesktopInternalModel current("current");
    strategy_->load(stored, current);

    ASSERT_EQ(stored.desktopDisplays().size(), 2u);
    ASSERT_EQ(stored.mirrorDisplays().size(), 1u);
    const DesktopDisplay* first = stored.desktopDisplays()[0];
    const DesktopDisplay* second = stored.desktopDisplays()[1];
    EXPECT_EQ(first->displayId()->displayNumber(), 1);
    EXPECT_EQ(second->displayId()->displayNumber(), 2);
    EXPECT_EQ(stored.mirrorDisplays()[0]->displayId()->toShortString(), "Mirror");
    // This size can only come from the stored settings, as the mirror was seeded with empty
    // current ones.
    EXPECT_EQ(stored.mirrorDisplays()[0]->mode(), (DesktopMode{1024, 768, 32, 60}));
    EXPECT_EQ(stored.primaryDisplay(), first);
    EXPECT_EQ(second->position(), (DisplayPosition{1920, 0}));
    EXPECT_EQ(current.desktopDisplays()[1]->position(), (DisplayPosition{1900, 0}));
    // Three modes were seeded and two are expected: the load drops the repeated 1920x1080, which
    // the model's own setter would have kept.
    EXPECT_EQ(first->availableModes(),
              (std::vector<DesktopMode>{{1280, 720, 32, 60}, {1920, 1080, 32, 60}}));
    // Both models point at the same managed identities.
    EXPECT_EQ(current.desktopDisplays()[0]->displayId(), first->displayId());
}

TEST_F(DesktopStrategyTest, WithoutAPrimaryFlagTheDisplayAtTheOriginBecomesPrimary) {
    // Both devices are attached and neither has 0x4, which leaves the position 0,0 to decide.
    seed({modelDevice("\\\\.\\DISPLAY1", "{A}", 0x1, settingsAt(0, 0), settingsAt(0, 0)),
          modelDevice("\\\\.\\DISPLAY2", "{B}", 0x1, settingsAt(1920, 0), settingsAt(1920, 0))});
    DesktopInternalModel model("current");
    const DesktopDisplay* primary = strategy_->loadDesktopDisplays(model, false);
    EXPECT_EQ(primary, model.desktopDisplays()[0]);
    EXPECT_FALSE(model.desktopDisplays()[1]->isPrimary());
}

TEST_F(DesktopStrategyTest, ThreeLoadsWithoutAPrimaryFailWithoutAPauseAfterTheLast) {
    // The device is not attached, so no attempt can find a primary. Three attempts have two gaps
    // between them, hence two pauses.
    seed({modelDevice("\\\\.\\DISPLAY1", "{A}", 0x0, {}, {})});
    DesktopInternalModel model("current");
    try {
        strategy_->loadDesktopDisplays(model, false);
        // FAIL() returns from the test instead of throwing, so it cannot end up in the catch
        // block.
        FAIL() << "no primary display was loaded";
    } catch (const desktop::NoPrimaryException& failure) {
        EXPECT_EQ(failure.getMessageId(), 0x50002u);
    }
    EXPECT_EQ(strategy_->pauses, 2);
}

TEST_F(DesktopStrategyTest, TheVgaFallbackDeviceStopsTheLoad) {
    ModelDisplayDevice vga =
        modelDevice("\\\\.\\DISPLAY1", "{A}", 0x5, settingsAt(0, 0), settingsAt(0, 0));
    // The device is attached, primary and at the origin, so the key and the empty description are
    // all that set it apart from one that loads.
    vga.key = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VgaSave\\Device0";
    vga.description.clear();
    seed({vga});
    DesktopInternalModel model("current");
    try {
        strategy_->loadDesktopDisplays(model, false);
        FAIL() << "the VGA device was accepted";
    } catch (const desktop::UnavailableException& failure) {
        EXPECT_EQ(failure.getMessageId(), 0x50003u);
    }
}

TEST_F(DesktopStrategyTest, AStagedLayoutIsArrangedAppliedMirrorsFirstAndCommitted) {
    DesktopInternalModel stored("stored");
    DesktopInternalModel current("current");
    strategy_->load(stored, current);
    DesktopInternalModel none("none");
    strategy_->execute(current, none);

    const auto calls = os::testing::displayChangeCalls();
    ASSERT_EQ(calls.size(), 4u);
    // The mirror was seeded without the attached bit, so it is sent with width 0, as a detached
    // display is. It precedes the desktop displays.
    EXPECT_EQ(calls[0].deviceName, "\\\\.\\DISPLAYV1");
    EXPECT_EQ(calls[0].flags, 0x10000001u);
    EXPECT_EQ(calls[0].fields, 0x1C0020u);
    EXPECT_EQ(calls[0].settings.width, 0);
    EXPECT_EQ(calls[1].deviceName, "\\\\.\\DISPLAY1");
    // The primary's flags are those of the other staged calls plus 0x10. Its field mask has
    // 0x400000 on top of the mirror's.
    EXPECT_EQ(calls[1].flags, 0x10000011u);
    EXPECT_EQ(calls[1].fields, 0x5C0020u);
    EXPECT_EQ(calls[2].deviceName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(calls[2].flags, 0x10000001u);
    // The model loaded 1900, but the first display covers 0 to 1919, so the second is moved to
    // start right after it.
    EXPECT_EQ(calls[2].settings.x, 1920);
    // The commit names no device and carries no mode. It has to come last, since it makes the
    // settings staged by the earlier calls take effect.
    EXPECT_EQ(calls[3].deviceName, "");
    EXPECT_FALSE(calls[3].hasMode);
    EXPECT_EQ(os::testing::modelDisplays()[1].current.x, 1920);
}

TEST_F(DesktopStrategyTest, AnEnabledMirrorClonesThePrimary) {
    // The mirror's 0x9 is the mirror bit 0x8 together with the attached bit 0x1, which makes it
    // enabled.
    seed({modelDevice("\\\\.\\DISPLAY1", "{A}", 0x5, settingsAt(0, 0), settingsAt(0, 0)),
          modelDevice("\\\\.\\DISPLAYV1", "{M}", 0x9, {}, settingsAt(0, 0, 1024, 768))});
    DesktopInternalModel stored("stored");
    DesktopInternalModel current("current");
    strategy_->load(stored, current);
    DesktopInternalModel none("none");
    strategy_->execute(none, current);
    const auto calls = os::testing::displayChangeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].deviceName, "\\\\.\\DISPLAYV1");
    // The mirror is sent with the primary's 1920x1080 in place of its own stored 1024x768.
    EXPECT_EQ(calls[0].settings.width, 1920);
    EXPECT_EQ(calls[0].settings.height, 1080);
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[1].flags, 0x10u);
}

TEST_F(DesktopStrategyTest, OnlyADynamicModelIsAppliedWithoutCommit) {
    DesktopInternalModel stored("stored");
    DesktopInternalModel current("current");
    strategy_->load(stored, current);
    current.desktopDisplays()[1]->setAttached(false);
    DesktopInternalModel none("none");
    strategy_->execute(none, current);
    const auto calls = os::testing::displayChangeCalls();
    // One call for each device and no closing commit. The flags also lack the 0x10000001 of staged
    // calls, leaving 0x10 for the primary and 0 for the other display.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].flags, 0x10u);
    EXPECT_EQ(calls[2].flags, 0u);
    // Detaching is expressed as width 0, and the device then loses its attached bit 0x1.
    EXPECT_EQ(calls[2].settings.width, 0);
    EXPECT_EQ(os::testing::modelDisplays()[1].stateFlags & 0x1, 0u);
}

TEST_F(DesktopStrategyTest, ACommitThatNeedsARestartPromptsAndFails) {
    // Result 1 is the one displayChangeResultName() calls Restart Required. It has to be set
    // before execute() so that the commit receives it.
    os::testing::setDisplayChangeResult("", 1);
    DesktopInternalModel stored("stored");
    DesktopInternalModel current("current");
    strategy_->load(stored, current);
    DesktopInternalModel none("none");
    try {
        strategy_->execute(stored, none);
        FAIL() << "the restart was not reported";
    } catch (const MessageException& failure) {
        EXPECT_EQ(failure.getMessageId(), 0x50006u);
    }
    EXPECT_EQ(os::testing::promptRebootCount(), 1);
}

TEST(DesktopStrategy, ChangeResultsHaveNames) {
    const std::pair<std::int32_t, const char*> names[] = {
        {0, "Success"},    {1, "Restart Required"},    {-1, "Change Failed"},
        {-2, "Bad Mode"},  {-3, "Change Not Updated"}, {-4, "Bad Flags"},
        {-5, "Bad Param"}, {-6, "Unknown Failure -6"}, {7, "Unknown Failure 7"}};
    // Results outside the range -5 to 1 keep their raw number in the text, so -6 and 7 remain
    // tell-apart in a log.
    for (const auto& [result, name] : names)
        EXPECT_EQ(displayChangeResultName(result), name);
}

TEST_F(DesktopStrategyTest, ADisplayChangeReachesTheStrategysSubscribers) {
    ChangeCounter counter;
    // The change below is made through the API object while the listener sits on the strategy, so
    // the event has to be passed on from one to the other.
    EventTemplate<OSChangeEvent>::Listen listen(&counter, strategy_.get());
    os::display::DevModeRecord mode;
    mode.fields = 0x5C0020;
    mode.pelsWidth = 1280;
    mode.pelsHeight = 720;
    mode.bitsPerPel = 32;
    mode.displayFrequency = 60;
    mode.positionX = 1920;
    EXPECT_EQ(api_->changeDisplaySettings("\\\\.\\DISPLAY2", &mode, nullptr, 0, nullptr), 0);
    // The event may arrive after the change call has returned. The deadline bounds the wait, so a
    // lost event ends in a failed check after ten seconds and not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counter.count == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(counter.count, 1);
}

TEST_F(DesktopStrategyTest, ARestartDropsThePrivilegeAndClosesNothingByForce) {
    EXPECT_TRUE(api_->restartSystem());
    const auto restarts = os::testing::restartCalls();
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].timeoutSeconds, 0u);
    EXPECT_FALSE(restarts[0].forceApplicationsClosed);
    EXPECT_FALSE(os::testing::shutdownPrivilegeEnabled());

    os::testing::failRestart(5);
    // A failed restart has to give the privilege back just like a successful one.
    EXPECT_FALSE(api_->restartSystem());
    EXPECT_FALSE(os::testing::shutdownPrivilegeEnabled());

    // Clears the failure set above, so the missing privilege alone makes the next attempt fail.
    // The list still has one entry at the end: neither failed attempt was recorded as a restart.
    os::testing::failRestart(0);
    os::testing::setShutdownPrivilegeHeld(false);
    EXPECT_FALSE(api_->restartSystem());
    EXPECT_EQ(os::testing::restartCalls().size(), 1u);
}

TEST_F(DesktopStrategyTest, WindowsOnNoDisplayAreMovedToTheOrigin) {
    using W = os::testing::ModelDesktopWindow;
    os::testing::setModelDesktopWindows({
        W{true, 1, 100, 100, 900, 700, false},     // on the first display
        W{true, 3, 5000, 200, 6000, 900, false},   // maximized, right of the last display
        W{true, 1, -800, 10, 0, 610, false},       // touching the first display's left edge only
        W{false, 1, -3000, 10, -2000, 610, false}, // hidden
        W{true, 1, -3000, 10, -2000, 610, true},   // its placement unreadable
    });
    // Two windows are moved and the result is still 0, so it is not a count of moved windows.
    EXPECT_EQ(api_->recoverOffscreenWindows(), 0);
    // Each pair is a window's index and the show command it was placed with. The maximized window
    // is placed twice, as normal (1) at the new position and then maximized (3) again. The hidden
    // and the unreadable window, 3 and 4, are not placed at all.
    EXPECT_EQ(os::testing::windowPlacementsSet(),
              (std::vector<std::pair<std::size_t, std::uint32_t>>{{1, 1}, {1, 3}, {2, 1}}));
    const auto windows = os::testing::modelDesktopWindows();
    // The size survives the move: 6000 - 5000 gives the width 1000 and 900 - 200 the height 700.
    EXPECT_EQ(windows[1].left, 0);
    EXPECT_EQ(windows[1].right, 1000);
    EXPECT_EQ(windows[1].bottom, 700);
    EXPECT_EQ(windows[1].showCmd, 3u);
    // This window reached from -800 to 0 and shared just an edge with the display, which does not
    // count as visible; it moves right by its width of 800.
    EXPECT_EQ(windows[2].left, 0);
    EXPECT_EQ(windows[2].right, 800);
    EXPECT_EQ(windows[0].left, 100);
    EXPECT_EQ(windows[3].left, -3000);
}

TEST_F(DesktopStrategyTest, ADeviceWithoutModesListsNoneAndTheEnvironmentIsAnnounced) {
    ModelDisplayDevice bare =
        modelDevice("\\\\.\\DISPLAY1", "{A}", 0x5, settingsAt(0, 0), settingsAt(0, 0));
    bare.modes.clear();
    seed({bare});
    std::vector<DesktopMode> modes;
    // Having no modes is a successful answer with an empty list, not a failure.
    EXPECT_TRUE(api_->listDisplayModes("\\\\.\\DISPLAY1", modes));
    EXPECT_TRUE(modes.empty());
    EXPECT_TRUE(api_->broadcastEnvironmentChange());
    EXPECT_EQ(os::testing::environmentBroadcastCount(), 1);
}

TEST(Win32DesktopApi, MakesItsWindowThreadAndEndsIt) {
    // The second round shows that a new instance gets its window after an earlier one has been
    // destroyed.
    for (int round = 0; round < 2; ++round) {
        Win32DesktopApiStdImpl api(nullptr);
        EXPECT_TRUE(api.hasWindow());
        EXPECT_EQ(api.getState(), ApiAvailability::Unknown);
    }
}

} // namespace
} // namespace vx::sys::display
