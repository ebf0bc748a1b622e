#include "monitor-tools/osd/OsdAnnex.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"
#include "monitor-tools/osd/OsdLoop.h"
#include "monitor-tools/osd/tests/RecordingOsdWindow.h"
#include "monitor-tools/tray/settings/VxSettings.h"
#include "os/Files.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vx::annex {
namespace {

class OsdAnnexTest : public ::testing::Test {
protected:
    OsdAnnexTest() {
        setDiagnostics(&out);
        settingsPath = os::joinPath(os::temporaryPath(), "vx_osd_annex_test.ini");
        monitortools::writeDefaultSettings(settingsPath, false);
    }
    // Takes things down in reverse order of use: the object goes before the loader whose library
    // it calls. Diagnostics are detached last, since they point at the member stream, which dies
    // with the fixture.
    ~OsdAnnexTest() override {
        annex.reset();
        loader.reset();
        os::deleteFile(settingsPath);
        setDiagnostics(nullptr);
    }
    // An empty library path leaves the library missing, which the waiting test relies on. The
    // first pump is done here so that tests can post notifications at once.
    void start(const std::string& libraryPath, const std::string& prefix = "") {
        loader.emplace(LoaderSettings{libraryPath, &trusted, clock.function()});
        annex.emplace(std::vector<std::uint32_t>{Tq415Pid}, prefix, desktop, settingsPath);
        annex->pump(0);
    }
    // Swaps in an empty stream at the same address, so the pointer held by the diagnostics stays
    // valid and the next call returns only newer text.
    std::string takeOutput() { return std::exchange(out, std::ostringstream()).str(); }

    std::ostringstream out;
    std::string settingsPath;
    test::ManualClock clock;
    test::StandIn standIn;
    test::TrustedFiles trusted{{test::standInPath()}};
    app::trayui::test::RecordingOsdDesktop desktop;
    std::optional<ApiDllLoader> loader;
    std::optional<OsdAnnex> annex;
};

TEST_F(OsdAnnexTest, AButtonOfTheMonitorOpensItsDisplayAndKeepsTheMonitorsOwnOff) {
    const NazoDisplay display = standIn.addDisplay(Tq415Pid, "TQ415");
    start(test::standInPath());
    standIn.postNotification(NC_NAZODISPLAY_ADDED, display);
    annex->pump(0);
    ASSERT_EQ(desktop.windows.size(), 1u);
    EXPECT_EQ(standIn.calls("vxEnableVextrelOSD"),
              std::vector<std::string>{"vxEnableVextrelOSD #0 0"});

    // A released Up button changes nothing shown but still turns the monitor's display off.
    standIn.postPanelSettings(display, PES_UpButton, PEST_Released, {});
    annex->pump(0);
    EXPECT_FALSE(desktop.window().visible);
    EXPECT_EQ(standIn.calls("vxEnableVextrelOSD").size(), 2u);

    // 33 steps give the range 0 to 32, so the value 16 fills 16 * 200 / 32 = 100 of the bar. This
    // press only opens the display and sends no new value.
    standIn.postPanelSettings(display, PES_UpButton, PEST_Pressed,
                              {{PP_Brightness, 16}, {PP_BrightnessSteps, 33}});
    annex->pump(0);
    EXPECT_TRUE(desktop.window().visible);
    EXPECT_EQ(desktop.window().level, 100u);
    EXPECT_TRUE(standIn.calls("vxSetPanelProperty").empty());
    // The display is open now, so the press steps. The report has no entries, so the step starts
    // from the 16 kept earlier: 32 / 30 is 1, which gives 17.
    standIn.postPanelSettings(display, PES_UpButton, PEST_Pressed, {});
    annex->pump(0);
    EXPECT_EQ(standIn.calls("vxSetPanelProperty"),
              std::vector<std::string>{"vxSetPanelProperty #0 0 17"});

    // The display goes with its object.
    standIn.setExecutionState(display, NDS_DISCONNECTED);
    // The notification names only the display, so its new state has to be set before the pump.
    standIn.postNotification(NC_NAZODISPLAY_CHANGED, display);
    annex->pump(0);
    EXPECT_FALSE(desktop.window().exists);
}

TEST_F(OsdAnnexTest, TheGenericProductIdCountsOnlyWithAMatchingSerialPrefix) {
    const NazoDisplay matching = standIn.addDisplay(GenericPid, "ours", "ACME-1");
    const NazoDisplay other = standIn.addDisplay(GenericPid, "theirs", "XYZ-2");
    start(test::standInPath(), "ACME");
    standIn.postNotification(NC_NAZODISPLAY_ADDED, matching);
    standIn.postNotification(NC_NAZODISPLAY_ADDED, other);
    annex->pump(0);
    ASSERT_EQ(annex->nazos().size(), 1u);
    EXPECT_EQ(annex->nazos()[0]->name(), "ours");
    EXPECT_NE(takeOutput().find("Ignoring device with generic pid (XYZ-2) as serial prefix does "
                                "not match ACME\n"),
              std::string::npos);
    // The subscription holds two ids although start names one: 16842496 is the generic 0x0100FF00
    // and 16842499 is 0x0100FF03.
    EXPECT_EQ(standIn.calls("vxSubscribePids"),
              std::vector<std::string>{"vxSubscribePids 16842496,16842499 2 0"});
}

TEST_F(OsdAnnexTest, TheLoopWaitsInsteadOfSpinningWhileTheLibraryIsMissing) {
    start("");
    std::atomic<bool> quit = false;
    int passes = 0;
    std::vector<std::uint32_t> waits;
    // The third pass sets the quit flag while handling messages, before that pass waits, so three
    // passes still make three waits.
    app::osd::runOsdLoop(
        *annex, quit, [&] { quit = ++passes == 3; },
        [&](std::uint32_t milliseconds) { waits.push_back(milliseconds); });
    EXPECT_EQ(waits, std::vector<std::uint32_t>(3, app::osd::IdleWaitMs));
}

TEST_F(OsdAnnexTest, TheLoopDoesNotWaitWhileTheLibraryIsLoaded) {
    start(test::standInPath());
    std::atomic<bool> quit = false;
    int passes = 0;
    int waits = 0;
    app::osd::runOsdLoop(
        *annex, quit, [&] { quit = ++passes == 3; }, [&](std::uint32_t) { ++waits; });
    EXPECT_EQ(waits, 0);
}

} // namespace
} // namespace vx::annex
