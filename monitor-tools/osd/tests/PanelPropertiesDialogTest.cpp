#include "monitor-tools/osd/PanelPropertiesDialog.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"
#include "monitor-tools/osd/OsOsdDesktop.h"
#include "monitor-tools/osd/tests/RecordingOsdWindow.h"
#include "monitor-tools/tray/settings/VxSettings.h"
#include "os/Error.h"
#include "os/Files.h"
#include "os/LevelWindow.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vx::app::trayui {
namespace {

using PanelProperties = tk::gui::PanelProperties;

// The level is the distance from the minimum times 200 over the range: 50 in 20 to 80 gives 30 *
// 200 / 60 = 100. An empty range gives 0 instead of a division by zero, and values outside the
// range stop at its ends. The last case needs more than 32 bits for the product.
TEST(PanelPropertiesLevel, ScalesTheValueIntoTheBarAndNeverPastItsEnds) {
    struct Case {
        PanelProperties::Value value;
        std::uint32_t level;
    };
    const Case cases[] = {
        {{16, 0, 32}, 100},  {{32, 0, 32}, 200}, {{20, 20, 80}, 0},
        {{50, 20, 80}, 100}, {{7, 0, 0}, 0},     {{5, 5, 5}, 0},
        {{90, 20, 80}, 200}, {{3, 20, 80}, 0},   {{0xFFFFFFFF, 0, 0xFFFFFFFF}, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelPropertiesDialog::levelOf(c.value), c.level)
            << c.value.value << " " << c.value.minimum << " " << c.value.maximum;
}

// A range of 30 gives steps of 1 and a range of 60 steps of 2, so 16 goes to 18 or 14. A step that
// would pass an end stops there, as 59 does at 60. At the largest 32-bit number a step up must not
// wrap round to a small value.
TEST(PanelPropertiesStep, StepsAThirtiethOfTheRangeWithinItsEnds) {
    struct Case {
        PanelProperties::Value value;
        PanelProperties::Direction direction;
        std::uint32_t result;
    };
    const Case cases[] = {
        {{16, 0, 30}, PanelProperties::Up, 17},
        {{16, 0, 30}, PanelProperties::Down, 15},
        {{16, 0, 60}, PanelProperties::Up, 18},
        {{16, 0, 60}, PanelProperties::Down, 14},
        {{59, 0, 60}, PanelProperties::Up, 60},
        {{2, 0, 60}, PanelProperties::Down, 0},
        {{3, 0, 60}, PanelProperties::Down, 1},
        {{22, 20, 80}, PanelProperties::Down, 20},
        {{0xFFFFFFFF, 0, 0xFFFFFFFF}, PanelProperties::Up, 0xFFFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PanelPropertiesDialog::steppedValue(c.value, c.direction), c.result)
            << c.value.value << " " << c.value.maximum << " " << c.direction;
}

// The level range and timer id have to equal the dialog's LevelRange and TimerId, since the dialog
// sends levels on that scale and ignores ticks of other timers. At 1000 ms a tick, its five ticks
// make a timeout of five seconds.
TEST(PanelPropertiesWindow, IsMostlyOpaqueRoundedAndTicksOnceASecond) {
    const os::levelwindow::LevelWindowStyle style = osdWindowStyle();
    EXPECT_EQ(style.alpha, 229);
    EXPECT_EQ(style.cornerEllipse, 10);
    EXPECT_EQ((std::vector<int>{style.red, style.green, style.blue}),
              (std::vector<int>{14, 41, 50}));
    EXPECT_EQ(style.levelRange, 200u);
    EXPECT_EQ(style.timerId, 1u);
    EXPECT_EQ(style.timerMs, 1000u);
}

// The window is the program's dialog 280: 264 by 46 dialog units at the base units of its
// 8-point font.
TEST(PanelPropertiesWindow, IsMadeFromTheProgramsDialogTemplate) {
    os::levelwindow::LevelWindow window =
        os::levelwindow::createLevelWindow(osdWindowStyle(), nullptr);
    // Errors 1813 and 1814 say that the resource type or name was not found. They mean the
    // template is missing from the program, so they must fail the test; other errors are put down
    // to the desktop and skip it.
    if (window == nullptr && os::lastError() != 1813 && os::lastError() != 1814)
        GTEST_SKIP() << "this desktop cannot hold a top-level window (error " << os::lastError()
                     << ")";
    ASSERT_NE(window, nullptr) << "error " << os::lastError();
    int width = 0;
    int height = 0;
    // Dialog units are quarters of the base width and eighths of the base height. With base units
    // of 6 by 13, for example, 264 by 46 units come to 396 by about 75 pixels, well within the
    // bounds below.
    os::levelwindow::levelWindowSize(window, width, height);
    os::levelwindow::destroyLevelWindow(window);
    // The system may add a border to the template's own size.
    EXPECT_GE(width, 380);
    EXPECT_GE(height, 65);
    EXPECT_LE(width, 420);
    EXPECT_LE(height, 90);

    os::levelwindow::LevelWindowStyle missing = osdWindowStyle();
    // The program has no dialog 281, so creation has to return null and leave error 1814 for the
    // caller to read.
    missing.dialogTemplate = 281;
    EXPECT_EQ(os::levelwindow::createLevelWindow(missing, nullptr), nullptr);
    EXPECT_EQ(os::lastError(), 1814u);
}

class PanelPropertiesDialogTest : public ::testing::Test {
protected:
    // The loader is polled before the dialog is made, so that the library is there for the
    // dialog's calls. The display has a mode of 1920 by 1080, on which the positions expected
    // below rest.
    PanelPropertiesDialogTest() {
        annex::setDiagnostics(&out);
        loader.emplace(annex::LoaderSettings{annex::test::standInPath(), &trusted,
                                             [] { return std::uint64_t(0); }});
        loader->poll();
        display = standIn.addDisplay(0x0100FF03, "TQ415", "", 1920, 1080);
        settingsPath = os::joinPath(os::temporaryPath(), "vx_osd_dialog_test.ini");
        monitortools::writeDefaultSettings(settingsPath, false);
        dialog.emplace(desktop, display, settingsPath);
    }
    // The dialog goes first, while the library and the settings file are still there; the
    // diagnostics are detached before their stream dies.
    ~PanelPropertiesDialogTest() override {
        dialog.reset();
        loader.reset();
        os::deleteFile(settingsPath);
        annex::setDiagnostics(nullptr);
    }
    test::WindowRecord& window() { return desktop.window(); }
    void tick() { window().events->onTimer(PanelPropertiesDialog::TimerId); }

    std::ostringstream out;
    annex::test::StandIn standIn;
    annex::test::TrustedFiles trusted{{annex::test::standInPath()}};
    std::optional<annex::ApiDllLoader> loader;
    annex::NazoDisplay display = nullptr;
    std::string settingsPath;
    test::RecordingOsdDesktop desktop;
    std::optional<PanelPropertiesDialog> dialog;
    // Brightness sits halfway, at level 100, and steps by 1 (32 / 30). Contrast spans 60 and steps
    // by 2.
    const PanelProperties::Values values{{PanelProperties::Brightness, {16, 0, 32}},
                                         {PanelProperties::Contrast, {50, 20, 80}}};
};

TEST_F(PanelPropertiesDialogTest, ShowsTheBrightnessLevelWhateverThePropertyShown) {
    EXPECT_FALSE(window().visible);
    // Contrast is halfway too, so both properties would give level 100 with these values.
    EXPECT_TRUE(dialog->show(PanelProperties::Contrast, values));
    EXPECT_TRUE(window().visible);
    EXPECT_EQ(window().level, 100u);
    dialog->hide();
    EXPECT_FALSE(window().visible);
}

TEST_F(PanelPropertiesDialogTest, StaysHiddenWhileTheLightSensorDrivesTheBrightness) {
    // The switch is written after the dialog was made, so show() has to find the setting when it
    // is called, not when the dialog is built.
    monitortools::writeSwitch(settingsPath, monitortools::AutoBrightnessKey, true);
    for (const auto property :
         {PanelProperties::Brightness, PanelProperties::Contrast, PanelProperties::Gamma})
        EXPECT_FALSE(dialog->show(property, values));
    EXPECT_FALSE(window().visible);
}

TEST_F(PanelPropertiesDialogTest, SitsCentredAboveTheTaskbarOfItsMonitor) {
    standIn.setAdapter(display, 1, 2, 1);
    desktop.originIndex = 2;
    desktop.originX = 100;
    desktop.originY = 50;
    struct Case {
        bool taskbar;
        int top;
        int expectedTop;
    };
    // 1080 high at y 50, a window 80 high: its bottom sits the allowance above the display's
    // bottom; a taskbar at the top or a side (top 0) leaves the plain 18 pixels.
    const Case cases[] = {{false, 0, 50 + 1080 - 18 - 80 + 1},
                          {true, 1040, 50 + 1080 - 58 - 80 + 1},
                          {true, 0, 50 + 1080 - 18 - 80 + 1}};
    // The plain allowance of 18 pixels puts the top at 50 + 1080 - 18 - 80 + 1 = 1033. A taskbar
    // 40 high along the bottom raises the allowance to 58 and the top to 993.
    for (const Case& c : cases) {
        desktop.hasTaskbar = c.taskbar;
        desktop.taskbarTop = c.top;
        desktop.taskbarHeight = 40;
        EXPECT_TRUE(dialog->reposition());
        // The monitor's middle is at 100 + 1920 / 2 = 1060; half of the window's 400 pixels less
        // gives 860.
        EXPECT_EQ(window().left, 100 + 960 - 200);
        EXPECT_EQ(window().top, c.expectedTop) << c.taskbar << " " << c.top;
    }
    // A device that is not on the desktop puts the display at the origin.
    desktop.originIndex = 3;
    // The position is still found and the call succeeds, only without the offset of 100: 960 - 200
    // = 760.
    EXPECT_TRUE(dialog->reposition());
    EXPECT_EQ(window().left, 960 - 200);
}

TEST_F(PanelPropertiesDialogTest, ADisplayWithoutAModeIsHidden) {
    const annex::NazoDisplay empty = standIn.addDisplay(0x0100FF03, "empty", "", 0, 0);
    // This second dialog makes its own window on the same desktop, recorded at index 1.
    PanelPropertiesDialog other(desktop, empty, settingsPath);
    EXPECT_FALSE(other.show(PanelProperties::Brightness, values));
    EXPECT_FALSE(desktop.window(1).visible);
}

TEST_F(PanelPropertiesDialogTest, ChangesSendTheSteppedValueAndKeepTheShownCopy) {
    dialog->show(PanelProperties::Brightness, values);
    // Up sends 16 + 1 = 17 and the contrast step down sends 50 - 2 = 48. Gamma has no entry among
    // the shown values, so nothing is sent for it and only two calls are expected.
    dialog->change(PanelProperties::Brightness, PanelProperties::Up);
    dialog->change(PanelProperties::Contrast, PanelProperties::Down);
    dialog->change(PanelProperties::Gamma, PanelProperties::Up);
    EXPECT_EQ(
        standIn.calls("vxSetPanelProperty"),
        (std::vector<std::string>{"vxSetPanelProperty #0 0 17", "vxSetPanelProperty #0 2 48"}));

    // The range is empty here, so there is nowhere to step and the number of calls stays at two.
    dialog->show(PanelProperties::Brightness, {{PanelProperties::Brightness, {5, 0, 0}}});
    dialog->change(PanelProperties::Brightness, PanelProperties::Up);
    EXPECT_EQ(standIn.calls("vxSetPanelProperty").size(), 2u);

    // A failed call is written to the diagnostics as a failed check; the change itself reports
    // nothing back to its caller.
    standIn.setResult("vxSetPanelProperty", -1);
    dialog->show(PanelProperties::Brightness, values);
    dialog->change(PanelProperties::Brightness, PanelProperties::Down);
    EXPECT_NE(out.str().find("Check failed: !annex::VX_FAILED(annex::vxSetPanelProperty("),
              std::string::npos);
}

TEST_F(PanelPropertiesDialogTest, TheTimeoutComesOnTheFifthTickAfterARestartOnly) {
    int timeouts = 0;
    // The handler is a plain function pointer, so the lambda cannot capture and reaches the
    // counter through the context.
    dialog->setTimeoutHandler([](void* context) { ++*static_cast<int*>(context); }, &timeouts);
    // Ticks before the first restart do not count towards a timeout.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(timeouts, 0);
    dialog->restart();
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_EQ(timeouts, 0);
    tick();
    EXPECT_EQ(timeouts, 1);
    // The timeout fires once and disarms the countdown, so later ticks do nothing until the next
    // restart.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(timeouts, 1);
    window().events->onTimer(7);
    EXPECT_EQ(timeouts, 1);
}

TEST_F(PanelPropertiesDialogTest, CommandsCloseCancelAndStepTheBrightness) {
    int closes = 0;
    dialog->setCloseHandler([](void* context) { ++*static_cast<int*>(context); }, &closes);
    dialog->show(PanelProperties::Brightness, values);
    // Cancel only calls the close handler and leaves the window in place, so the commands below
    // can still use it.
    EXPECT_TRUE(window().events->onCommand(PanelPropertiesDialog::CancelCommand));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(window().events->onCommand(PanelPropertiesDialog::BrightnessUpCommand));
    // Down gives 15, not 16: both commands step from the shown 16, as sending a value does not
    // alter the dialog's copy.
    EXPECT_TRUE(window().events->onCommand(PanelPropertiesDialog::BrightnessDownCommand));
    // Command 1 is not one of the dialog's own, and false reports it as not handled.
    EXPECT_FALSE(window().events->onCommand(1));
    EXPECT_EQ(
        standIn.calls("vxSetPanelProperty"),
        (std::vector<std::string>{"vxSetPanelProperty #0 0 17", "vxSetPanelProperty #0 0 15"}));

    test::WindowRecord& record = window();
    // Unlike Cancel, a close request destroys the window. A later show fails with a logged check
    // instead of using the lost window.
    record.events->onCloseRequest();
    EXPECT_FALSE(record.exists);
    EXPECT_FALSE(dialog->show(PanelProperties::Brightness, values));
    EXPECT_NE(out.str().find("Check failed: windowExists()"), std::string::npos);
}

} // namespace
} // namespace vx::app::trayui
