#include "monitor-tools/tray/TrayApp.h"
#include "monitor-tools/annex/AnnexCalls.h"
#include "monitor-tools/annex/Diagnostics.h"
#include "monitor-tools/annex/testing/StandIn.h"
#include "monitor-tools/tray/AnnexMonLoadNotifier.h"
#include "monitor-tools/tray/ApiPumpThread.h"
#include "monitor-tools/tray/settings/VxSettings.h"
#include "monitor-tools/tray/tests/RecordingTrayShell.h"
#include "os/Paths.h"
#include "os/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace vx::app::tray {

struct AnnexMonLoadNotifierTestAccess {
    // The last value reported for each property of each display.
    static const std::map<annex::NazoDisplay, std::map<std::uint32_t, std::uint32_t>>&
    properties(const AnnexMonLoadNotifier& object) {
        return object.nazoPropertiesMap_;
    }
};
namespace {

using annex::test::StandIn;

class TrayTest : public ::testing::Test {
protected:
    TrayTest() {
        annex::setDiagnostics(&out);
        // The process id keeps test programs that run side by side out of each other's settings
        // file.
        folder = os::joinPath(os::temporaryPath(),
                              "vx_tray_test_" + std::to_string(os::currentProcessId()));
        std::filesystem::create_directories(folder);
        program = os::joinPath(folder, "Olvane Ribbex Utility.exe");
        settingsPath = os::joinPath(folder, "VXSetting.ini");
        // Built last, since it is given the address of the trusted-file list. It is optional so
        // that the destructor can end it ahead of the other members.
        loader.emplace(annex::LoaderSettings{annex::test::standInPath(), &trusted,
                                             [] { return std::uint64_t(0); }});
    }
    ~TrayTest() override {
        // The loader goes first, while the diagnostics stream is still attached and alive to take
        // whatever it writes on the way out.
        loader.reset();
        // With an error code, a folder that can't be removed doesn't throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        annex::setDiagnostics(nullptr);
    }

    std::ostringstream out;
    std::string folder;
    std::string program;
    std::string settingsPath;
    StandIn standIn;
    annex::test::TrustedFiles trusted{{annex::test::standInPath()}};
    std::optional<annex::ApiDllLoader> loader;
};

class TrayNotifierTest : public TrayTest {
protected:
    TrayNotifierTest() {
        // Members are built before this body runs, so the notifier already exists when the library
        // loads here.
        loader->poll();
        settings.apply(monitortools::writeDefaultSettings(settingsPath, false));
        display = standIn.addDisplay(0x0100FF03, "TQ415");
        // Drops what loading wrote, so that the tests compare the output of their own reports
        // alone.
        out.str("");
    }
    void report(std::uint32_t source, std::uint32_t state,
                std::vector<annex::PanelSetting> entries) {
        // An empty list is passed as a null pointer with count 0. The record and its entries live
        // just for the duration of the call.
        const annex::PanelSettings record{source, state, entries.empty() ? nullptr : entries.data(),
                                          static_cast<std::uint32_t>(entries.size())};
        AnnexMonLoadNotifier::OnAnnexPanelSettings(&notifier, display, &record);
    }

    TraySettings settings;
    std::vector<std::uint32_t> pids{0x0100FF03};
    AnnexMonLoadNotifier notifier{pids, settings};
    annex::NazoDisplay display = nullptr;
};

// The switch governs the brightness, not the report: with it off, the reading is still written to
// the diagnostics but no property is set.
TEST_F(TrayNotifierTest, TheLightSensorSetsTheBrightnessOnlyWithLumisenseOn) {
    report(annex::PES_UpdateRequest, 0, {{annex::PP_LightSensor, 101}});
    EXPECT_TRUE(standIn.calls("vxSetPanelProperty").empty());
    EXPECT_EQ(out.str(), "request for update: Released\n"
                         "            Light Sensor:      101\n");
    settings.autoBrightness = true;
    // The values sit on both sides of the default limits, and a reading must exceed a limit to
    // reach its level. Thus 101 gives 32 but 100 gives 24, 51 gives 24 but 50 gives 16, and 11
    // gives 16 but 10 gives 8.
    for (const std::uint32_t light : {101u, 100u, 51u, 50u, 11u, 10u, 0u})
        report(annex::PES_UpdateRequest, 0, {{annex::PP_LightSensor, light}});
    const std::vector<std::string> expected = {
        "vxSetPanelProperty #0 0 32", "vxSetPanelProperty #0 0 24", "vxSetPanelProperty #0 0 24",
        "vxSetPanelProperty #0 0 16", "vxSetPanelProperty #0 0 16", "vxSetPanelProperty #0 0 8",
        "vxSetPanelProperty #0 0 8"};
    EXPECT_EQ(standIn.calls("vxSetPanelProperty"), expected);
    // The map keeps the newest reading, here the 0 that ended the series.
    EXPECT_EQ(
        AnnexMonLoadNotifierTestAccess::properties(notifier).at(display).at(annex::PP_LightSensor),
        0u);
}

TEST_F(TrayNotifierTest, TheOrientationSensorRotatesOnlyInItsFourPositions) {
    // State 3 is a valid position, but it comes from an update request and not from the rotation
    // sensor, so nothing turns.
    report(annex::PES_UpdateRequest, 3, {});
    EXPECT_TRUE(standIn.calls("vxSetRotation").empty());
    report(annex::PES_RotationSensor, 1, {});
    report(annex::PES_RotationSensor, 0, {});
    report(annex::PES_RotationSensor, 3, {});
    report(annex::PES_RotationSensor, 2, {{annex::PP_RotationSensor, 2}});
    // States 1 and 0 are no positions and cause no call. State 3 gives the first call, ending in
    // 1, and state 2 the second, ending in 4.
    EXPECT_EQ(standIn.calls("vxSetRotation"),
              (std::vector<std::string>{"vxSetRotation #0 65536 1", "vxSetRotation #0 65536 4"}));
    settings.autoRotate = false;
    report(annex::PES_RotationSensor, 4, {});
    // Position 4 would rotate with the switch on; the count staying at 2 shows that it is ignored.
    EXPECT_EQ(standIn.calls("vxSetRotation").size(), 2u);
}

// A written report opens with its event source and state by their names; an empty update
// request writes nothing.
TEST_F(TrayNotifierTest, ReportsNameTheirEventSourceAndState) {
    report(annex::PES_UpdateRequest, 0, {});
    EXPECT_EQ(out.str(), "");
    struct Case {
        std::uint32_t source;
        std::uint32_t state;
        const char* line;
    };
    // The wording of a state depends on its source: 1 is "Pressed" for a button, while 2 to 5 are
    // the four rotations of the sensor.
    const Case cases[] = {
        {annex::PES_OsdButton, 1, "OSD button: Pressed\n"},
        {annex::PES_UpButton, 0, "Up button: Released\n"},
        {annex::PES_DownButton, 1, "Down button: Pressed\n"},
        {annex::PES_SoftOsd, 1, "Soft OSD: Pressed\n"},
        {annex::PES_RotationSensor, 2, "Rotation sensor: Rotation 00\n"},
        {annex::PES_RotationSensor, 3, "Rotation sensor: Rotation 01\n"},
        {annex::PES_RotationSensor, 4, "Rotation sensor: Rotation 10\n"},
        {annex::PES_RotationSensor, 5, "Rotation sensor: Rotation 11\n"},
        {6, 6, "Unknown!: Unknown\n"},
    };
    for (const Case& c : cases) {
        // The stream accumulates, so it is emptied before each report.
        out.str("");
        report(c.source, c.state, {});
        EXPECT_EQ(out.str(), c.line);
    }
}

// A display the library announces is described in one line before it is asked for its panel.
TEST_F(TrayNotifierTest, AnnouncedDisplaysAreDescribedInOneLine) {
    const annex::NazoDisplay added = standIn.addDisplay(0x0100FF03, "TQ415", "SN-1", 1280, 800);
    standIn.setAdapter(added, 2, 1, 1);
    standIn.setExecutionState(added, annex::NDS_RUNNING);
    out.str("");
    AnnexMonLoadNotifier::OnAnnexCallback(nullptr, annex::NC_NAZODISPLAY_ADDED, added, 0);
    const std::string output = out.str();
    // Cuts the line at the first separator after the serial number, which leaves the three leading
    // fields: id in hexadecimal, name and serial.
    EXPECT_EQ(output.substr(0, output.find('|', output.find("SN-1"))), "0100ff03|TQ415|SN-1")
        << output;
    EXPECT_NE(output.find("|2|1|1|NDS_RUNNING|ACTT_EXTEND|1280x800x"), std::string::npos) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

TEST_F(TrayNotifierTest, ConnectsOnLoadAndAsksNewDisplaysForTheirProperties) {
    // The fixture's poll loaded the library with the notifier registered.
    EXPECT_EQ(standIn.calls("vxSubscribePids"),
              std::vector<std::string>{"vxSubscribePids 16842499 1 0"});
    EXPECT_EQ(standIn.calls("vxRegisterPanelSettingsHandler").size(), 1u);
    AnnexMonLoadNotifier::OnAnnexCallback(nullptr, annex::NC_NAZODISPLAY_ADDED, display, 0);
    AnnexMonLoadNotifier::OnAnnexCallback(nullptr, annex::NC_NAZODISPLAY_CHANGED, display, 0);
    // Both notifications name the same display, yet one request is made: the added notice asks for
    // the properties and the changed notice does not.
    EXPECT_EQ(standIn.calls("vxRequestPanelProperties"),
              std::vector<std::string>{"vxRequestPanelProperties #0"});
    AnnexMonLoadNotifier::OnAnnexCallback(nullptr, annex::NC_UNLOADAPI, nullptr, 0);
    // The unload notice merely marks the library for unloading; the state is pending when the
    // callback returns.
    EXPECT_EQ(annex::getApiDllLoadState(), annex::UnLoadPending);

    // A failed subscription is reported with the text of the failing expression and does not stop
    // the connection: the panel handler is registered again, which makes the second call.
    standIn.setResult("vxSubscribePids", -4);
    notifier.onApiLoaded();
    const std::string output = out.str();
    EXPECT_NE(output.find("Check failed: "), std::string::npos) << output;
    EXPECT_NE(output.find("vxSubscribePids(pids_.data()"), std::string::npos) << output;
    EXPECT_EQ(standIn.calls("vxRegisterPanelSettingsHandler").size(), 2u);
}

class TrayAppTest : public TrayTest {
protected:
    // Declared before the application, which is constructed from it.
    test::RecordingTrayShell shell{program};
    TrayApp app{shell};
};

TEST_F(TrayAppTest, RemoveRunsOnlyTheTaskToolAndEndsWithSuccess) {
    // The log holds the tool call alone, so removal neither starts the on-screen display nor
    // claims the mutex or opens a window.
    EXPECT_EQ(app.run("/remove"), 0);
    EXPECT_EQ(shell.log,
              std::vector<std::string>{"tool " + os::joinPath(folder, "TaskPlanter.exe") +
                                       " -D -T:\"Olvane Ribbex Utility\""});
    EXPECT_EQ(shell.sleeps, std::vector<std::uint32_t>{3000});
    shell.toolStarts = false;
    // Either prefix and any case of the word are accepted, as this call still takes the removal
    // path: a tool that doesn't start turns the result into 1.
    EXPECT_EQ(app.run("-REMOVE"), 1);
}

TEST_F(TrayAppTest, InstallWritesTheDefaultsWithLumisenseOffRegistersAndRuns) {
    EXPECT_EQ(app.run("/INSTALL"), 0);
    // The order matters: the on-screen display starts before the mutex is claimed, and after the
    // loop the steps are undone with the mutex released last. The two spaces before -A: belong to
    // the expected text.
    const std::vector<std::string> expected = {"start " + os::joinPath(folder, "Annex_OSD.exe"),
                                               "tool " + os::joinPath(folder, "TaskPlanter.exe") +
                                                   " -R -T:\"Olvane Ribbex Utility\" -P:\"" +
                                                   program + "\"  -A:",
                                               "mutex OLVANE_RIBBEX_UTILITY_3835",
                                               "window",
                                               "add icon",
                                               "loop",
                                               "terminate",
                                               "remove icon",
                                               "release mutex"};
    EXPECT_EQ(shell.log, expected);
    EXPECT_EQ(monitortools::readSetting(settingsPath, monitortools::AutoBrightnessKey), 0u);
    EXPECT_FALSE(app.settings().autoBrightness);
}

TEST_F(TrayAppTest, AFirstStartWritesTheDefaultsWithLumisenseOn) {
    // The fixture's folder is new and has no settings file, which is what makes this a first
    // start. Unlike an installation, it turns the light-driven brightness on.
    EXPECT_EQ(app.run(""), 0);
    EXPECT_EQ(monitortools::readSetting(settingsPath, monitortools::AutoBrightnessKey), 1u);
    EXPECT_TRUE(app.settings().autoBrightness);
    EXPECT_EQ(app.settings().table.brightnessHigh, 32u);
}

TEST_F(TrayAppTest, ALaterStartReadsTheSettings) {
    monitortools::writeDefaultSettings(settingsPath, false);
    // Both switches are stored opposite to what a first start would give, so rewriting the
    // defaults instead of reading the file would fail both checks.
    monitortools::writeSwitch(settingsPath, monitortools::AutoRotateKey, false);
    app.run("");
    EXPECT_FALSE(app.settings().autoRotate);
    EXPECT_FALSE(app.settings().autoBrightness);
}

TEST_F(TrayAppTest, ASecondInstanceEndsItsOnScreenDisplayAndLeaves) {
    shell.otherInstance = true;
    EXPECT_EQ(app.run(""), 0);
    // The on-screen display was started before the mutex was found taken, so this instance must
    // end its own. As the last entry, it also shows that no mutex release follows.
    EXPECT_EQ(shell.log.back(), "terminate");
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "window"), 0);
}

TEST_F(TrayAppTest, WaitsForTheTaskbarBeforeAddingTheIcon) {
    shell.taskbarAbsentPolls = 2;
    app.run("");
    // The two failed polls cost 5000 ms apiece; the remaining 1000 ms is a single wait outside the
    // polling.
    EXPECT_EQ(shell.sleeps, (std::vector<std::uint32_t>{5000, 5000, 1000}));
}

TEST_F(TrayAppTest, LumisenseWarnsWhenTurnedOnAndBothSwitchesAreWritten) {
    monitortools::writeDefaultSettings(settingsPath, false);
    shell.script = [this](ITrayWindowEvents& events) {
        // The file starts with the switch off, so the first command turns it on and the second
        // off. The checks sit inside the script to show that a change is in the file as soon as
        // the command returns, not at exit.
        events.onCommand(LumisenseCommand);
        EXPECT_EQ(monitortools::readSetting(settingsPath, monitortools::AutoBrightnessKey), 1u);
        events.onCommand(LumisenseCommand);
        EXPECT_EQ(monitortools::readSetting(settingsPath, monitortools::AutoBrightnessKey), 0u);
        events.onCommand(AutoRotateCommand);
        EXPECT_EQ(monitortools::readSetting(settingsPath, monitortools::AutoRotateKey), 0u);
    };
    // One box for two commands: turning the switch off gives no warning.
    app.run("");
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(),
                         "box Warning: Lumisense is on, Brightness adjustment button disabled"),
              1);
}

TEST_F(TrayAppTest, TheIconsButtonsOpenTheMenuWithTheSwitchesChecked) {
    shell.script = [](ITrayWindowEvents& events) {
        // Two of these four callbacks open the menu. The left button counts although a higher bit
        // is set, so the upper part of the value is ignored. 0x0200 is a mouse move, and 4097 is
        // not the icon's id.
        events.onTrayCallback(4096, TrayApp::RightButtonUp);
        events.onTrayCallback(4096, 0x10000 | TrayApp::LeftButtonUp);
        events.onTrayCallback(4096, 0x0200);
        events.onTrayCallback(4097, TrayApp::RightButtonUp);
        events.onCommand(AboutCommand);
        events.onCommand(ExitCommand);
    };
    app.run("");
    // Both boxes are checked because a first start turns both switches on.
    const std::string menu = "menu 33:Olvane Lumisense[x] 34:Olvane Auto Rotate[x]";
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), menu), 2);
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "about"), 1);
    EXPECT_EQ(std::count(shell.log.begin(), shell.log.end(), "quit 0"), 1);
}

TEST_F(TrayAppTest, ThePumpThreadFollowsTheLightSensorAndEndsBeforeTheProgram) {
    const annex::NazoDisplay display = standIn.addDisplay(0x0100FF03, "TQ415");
    standIn.setPanelValue(display, annex::PP_LightSensor, 101);
    shell.script = [this](ITrayWindowEvents&) {
        // The script keeps the message loop open while the pump thread works, and leaves as soon
        // as a call appears. The 20 seconds are just an upper bound for a slow machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (standIn.calls("vxSetPanelProperty").empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    app.run("");
    const std::vector<std::string> sets = standIn.calls("vxSetPanelProperty");
    ASSERT_FALSE(sets.empty());
    // 101 is above the highest default limit of 100, hence 32.
    EXPECT_EQ(sets.front(), "vxSetPanelProperty #0 0 32");
    // Joined: nothing reaches the library after the run.
    const std::size_t calls = standIn.calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(standIn.calls().size(), calls);
}

} // namespace
} // namespace vx::app::tray

namespace vx::app::tray {
namespace {

// A console control event ends the pump thread within a pass, without a lock. The request holds
// for the whole process, so the case runs in a process of its own.
TEST(ApiPumpThreadDeathTest, AConsoleStopRequestEndsThePumpWithinAPass) {
    // This style runs the test program again for the child instead of merely forking, so threads
    // already running here can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2 means the pump did not start, 1 that it was not joined in time, and 0 that it
    // ended as requested.
    EXPECT_EXIT(
        {
            ApiPumpThread pump;
            if (!pump.start())
                std::exit(2);
            ApiPumpThread::requestStop();
            // A pass is the pump's 200 ms and its pause of a second.
            std::exit(pump.join(3'000'000) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vx::app::tray
