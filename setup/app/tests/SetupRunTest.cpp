/*
 * Runs Setup's whole sequence through runSetup against a scripted system and resources held in
 * memory, then judges it by its exit code, its log file and the actions the environment recorded.
 * A case first scripts facts in environment_, resources_ or the registry, then runs, then reads
 * the records. Those records and the log belong to the fixture and grow from run to run within a
 * test, so a second run's counts include the first's unless the case clears them. Core packages
 * and registry imports pass through the environment's command runner, driver installers through
 * runProcess, which is why the two are counted in separate lists.
 */
#include "setup/app/run/SetupRun.h"
#include "os/Handle.h"
#include "os/Mutex.h"
#include "setup/app/products/ProductCount.h"
#include "setup/app/run/SetupConstants.h"
#include "setup/app/tests/SetupWorld.h"
#include "setup/app/tests/SystemPrograms.h"

#include <gtest/gtest.h>

namespace vx::app::setupInstall {
namespace {

// Both codes must equal strings 2 and 8 of MemoryResources. The branding case builds its records
// and the expected cabinet path from them, so a change on one side alone makes the test look for a
// different product.
constexpr const char* BrandingUpgrade = "{78A36ACD-80D5-490f-B4C4-83D7FCC08391}";
constexpr const char* BrandingProduct = "{DFDA7E2C-585B-4BA1-8C93-31F7865E5D2C}";

class SetupRunTest : public test::SetupWorld {
protected:
    int run(const std::string& arguments) { return runSetup(environment_, resources_, arguments); }
    // The extra arguments are appended as they are, so they must begin with a space, as
    // logSwitch() itself does.
    int silentRun(const std::string& more = "") { return run("-silent" + logSwitch() + more); }
    // Reads the file afresh and searches the lines of all runs since the log was last removed. A
    // line from an earlier run therefore satisfies it, and a check that a line is absent has to
    // come before the run that writes it.
    bool logged(const std::string& text) const {
        return updateLogText().find(text) != std::string::npos;
    }
    // Recognises a core package by its /exelang switch, so registry imports in the same list are
    // not counted. Each match adds true, that is 1, and the total spans runs until runner.commands
    // is cleared.
    std::size_t coreRuns() const {
        std::size_t count = 0;
        for (const std::wstring& command : environment_.runner.commands)
            count += command.find(L"/exelang ") != std::wstring::npos;
        return count;
    }
    void makeUpToDate() {
        setCoreVersion("8.0.644.0");
        setProductVersion("8.0.693.0");
    }
};

TEST_F(SetupRunTest, ASilentInstallRunsTheCorePackageAndTheExtraDrivers) {
    EXPECT_EQ(silentRun(), ExitSuccess) << updateLogText();
    EXPECT_EQ(coreRuns(), 1u);
    EXPECT_EQ(environment_.processes.size(), 2u);
    EXPECT_EQ(environment_.cleanups, 1);
    EXPECT_TRUE(environment_.boxes.empty());
    EXPECT_TRUE(environment_.urls.empty());
    EXPECT_EQ(environment_.progress.started, 0);
    // Matches how silentRun joins its parts: "-silent", then logSwitch() with its leading space.
    EXPECT_TRUE(logged("Arguments: -silent -mupLogFile "));
    EXPECT_TRUE(logged("Previous version: Not installed"));
    EXPECT_TRUE(logged("Update version: 8.0.644.0"));
    EXPECT_TRUE(logged("Installation completed successfully."));
    // What DPInst answered for each folder.
    EXPECT_TRUE(logged("VXUSBAUDIO\\DpInst.exe\" /q /se")) << updateLogText();
    EXPECT_TRUE(logged("DPInst exit code 0"));
    EXPECT_TRUE(logged("Driver installer returns success."));
}

TEST_F(SetupRunTest, EachOutcomeHasItsExitCode) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and reach the fixture only
        // through their two parameters.
        void (*script)(test::ScriptedEnvironment&, test::MemoryResources&);
        int exitCode;
        const char* logLine;
    };
    // In the driver restart case the single scripted code 0x40000001 answers the first driver
    // installer; the queue is then empty and a later one gets 0. One request is thus enough for
    // ExitRestartRequired.
    const Case cases[] = {
        {"not administrator",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) { e.administrator = false; },
         ExitNotAdministrator, "requires Administrator privileges"},
        {"Windows Vista",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) { e.versionIndex = 6; },
         ExitUnsupportedSystem, "cannot be installed on this operating system"},
        {"after Windows 10",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) { e.versionIndex = 14; },
         ExitUnsupportedSystem, "cannot be installed"},
        {"core package fails",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) {
             e.runner.answers = {{true, 1603}};
         },
         ExitFailure, "Installation failed."},
        {"core package unsigned",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) { e.signedByMaker = false; },
         ExitFailure, "Installation failed."},
        {"driver restart",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) { e.dpInstExits = {0x40000001}; },
         ExitRestartRequired, "Update version"},
        {"core package restart",
         [](test::ScriptedEnvironment& e, test::MemoryResources&) {
             e.runner.answers = {{true, 3010}};
         },
         ExitRestartRequired, "Update version"},
        {"damaged payload",
         [](test::ScriptedEnvironment&, test::MemoryResources& r) {
             r.executables[PayloadResource] = "not an archive";
         },
         ExitFailure, "could not be unpacked: result 16, "},
        {"no layout",
         [](test::ScriptedEnvironment&, test::MemoryResources& r) {
             // With the entry gone, executable() returns false, which is a missing resource rather
             // than an empty one.
             r.executables.erase(LayoutResource);
         },
         ExitFailure, "Unable to find embedded layout file resource"},
        {"no extended properties",
         [](test::ScriptedEnvironment&, test::MemoryResources& r) { r.properties.reset(); },
         ExitFailure, "Installer Extended Properties could not be loaded"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Renews the script, the records and the log before the case's own script runs, so no fact
        // or log line leaks from the case before. The registry and the scratch folder are not
        // renewed and are shared by all cases.
        environment_ = test::ScriptedEnvironment();
        resources_ = test::MemoryResources();
        removeUpdateLog();
        item.script(environment_, resources_);
        EXPECT_EQ(silentRun(), item.exitCode);
        EXPECT_TRUE(logged(item.logLine)) << updateLogText();
        EXPECT_TRUE(environment_.boxes.empty());
        // The reboot mark is set once when the run asks for a restart and not at all for the other
        // outcomes.
        EXPECT_EQ(environment_.softwareRebootCalls.size(),
                  item.exitCode == ExitRestartRequired ? 1u : 0u);
    }
}

TEST_F(SetupRunTest, TheInstallersRunUnderTheWaitCursorAndTheEarlierOneComesBack) {
    EXPECT_EQ(silentRun(), ExitSuccess);
    EXPECT_EQ(environment_.waitCursors, 1);
    // Counted only when restoreCursor receives the very pointer that showWaitCursor returned, so
    // restoring some other cursor would leave this at 0.
    EXPECT_EQ(environment_.restoredCursors, 1);
    // A failing core package returns early: the cursor comes back all the same.
    environment_.runner.answers = {{true, 1603}};
    EXPECT_EQ(silentRun(), ExitFailure);
    EXPECT_EQ(environment_.waitCursors, 2);
    EXPECT_EQ(environment_.restoredCursors, 2);
}

// The signature checks have to come before the clean-up and before any installer starts. If the
// clean-up ran first, a rejected package would leave the user with neither the old installation
// nor the new one.
TEST_F(SetupRunTest, APackageThatFailsItsCheckLeavesTheEarlierInstallation) {
    const std::pair<const char*, void (*)(test::ScriptedEnvironment&)> cases[] = {
        {"core package unsigned", [](test::ScriptedEnvironment& e) { e.signedByMaker = false; }},
        {"driver catalog untrusted",
         [](test::ScriptedEnvironment& e) { e.catalogsTrusted = false; }},
    };
    for (const auto& [name, script] : cases) {
        SCOPED_TRACE(name);
        environment_ = test::ScriptedEnvironment();
        removeUpdateLog();
        script(environment_);
        EXPECT_EQ(silentRun(), ExitFailure);
        EXPECT_EQ(environment_.cleanups, 0);
        EXPECT_EQ(coreRuns(), 0u);
        EXPECT_TRUE(environment_.processes.empty());
        EXPECT_TRUE(logged("the earlier installation is kept")) << updateLogText();
        EXPECT_TRUE(logged("Installation failed.")) << updateLogText();
    }
}

TEST_F(SetupRunTest, NothingToInstallIsUpToDateWithoutUnpacking) {
    makeUpToDate();
    EXPECT_EQ(run(""), ExitUpToDate);
    EXPECT_EQ(environment_.progress.made, 0);
    ASSERT_EQ(environment_.boxes.size(), 1u);
    EXPECT_EQ(environment_.boxes[0].text,
              L"Vextrel Software for Vextrel Graphics is already up to date");
    EXPECT_EQ(environment_.boxes[0].caption, L"Install Vextrel Software for Vextrel Graphics");

    // Either switch runs the whole sequence anyway; the progress window shows unless silent,
    // Setup's own and then the driver installer's.
    EXPECT_EQ(run("-suppressUpToDateInfo -noAutomaticUpdateChecks"), ExitSuccess);
    EXPECT_EQ(environment_.progress.started, 2);
    EXPECT_EQ(environment_.progress.closed, 2);
    // The core package stays skipped because its recorded version is current, while the two driver
    // installers run again.
    EXPECT_EQ(coreRuns(), 0u);
    EXPECT_EQ(environment_.processes.size(), 2u);
}

// The name resource holds one backslash, so "Vextrel Graphics\Ribbex" is cut to "Vextrel
// Graphics", the name under which makeUpToDate records the product version.
TEST_F(SetupRunTest, AProductNameIsUsedUpToItsBackslash) {
    makeUpToDate();
    environment_.versionIndex = 12;
    resources_.strings[{0, NeutralLanguage}] = L"Vextrel Graphics\\Ribbex";
    EXPECT_EQ(run(""), ExitUpToDate);
    EXPECT_EQ(environment_.boxes.back().text,
              L"Vextrel Software for Vextrel Graphics is already up to date");
}

// Without a log file the refusal still appears in a box, since a silent run would otherwise leave
// no trace of it. With both switches the count stays at the first run's 1.
TEST_F(SetupRunTest, QuietOnlyWithALogFile) {
    environment_.administrator = false;
    EXPECT_EQ(run("-silent"), ExitNotAdministrator);
    EXPECT_EQ(environment_.boxes.size(), 1u);
    EXPECT_EQ(silentRun(), ExitNotAdministrator);
    EXPECT_EQ(environment_.boxes.size(), 1u);
}

TEST_F(SetupRunTest, ASecondSetupEndsAtOnceAndSaysSo) {
    bool existed = false;
    // Holds Setup's own mutex as another running copy would. It must be released before the last
    // run, which then succeeds and shows that only the mutex stood in the way.
    os::OwnedHandle first(os::mutex::create(constants::SingleInstanceMutexName, true, existed));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(silentRun(), ExitFailure);
    first.reset();
    EXPECT_TRUE(logged("Vextrel Setup is already running"));
    EXPECT_TRUE(environment_.boxes.empty());
    EXPECT_EQ(environment_.progress.made, 0);
    EXPECT_EQ(silentRun(), ExitSuccess);
}

TEST_F(SetupRunTest, AnUnknownSwitchFailsBeforeTheLogOpens) {
    // The log switch itself is valid here, yet no file appears: the arguments are judged as a
    // whole before the log is opened.
    EXPECT_EQ(run("-foo" + logSwitch()), ExitFailure);
    EXPECT_FALSE(updateLogExists());
    EXPECT_EQ(environment_.progress.made, 0);
}

TEST_F(SetupRunTest, ExtractingDriversInstallsNothing) {
    EXPECT_EQ(silentRun(" -extractAsDriver " + sys::toNarrow(at(L"staged"))), ExitSuccess);
    EXPECT_TRUE(os::files::exists(at(L"staged\\production\\W2K12R2-x64\\VextrelCore64.dat")));
    EXPECT_EQ(environment_.cleanups, 0);
    EXPECT_EQ(coreRuns(), 0u);
    EXPECT_TRUE(environment_.processes.empty());
    EXPECT_TRUE(logged("Extracting drivers."));
}

TEST_F(SetupRunTest, StagedDriversInstallTheModelFolderInsteadOfTheCorePackage) {
    environment_.versionIndex = 12;
    EXPECT_EQ(silentRun(" -stageDrivers"), ExitSuccess);
    EXPECT_EQ(coreRuns(), 0u);
    // One start for the model folder NAZO, which comes first, and two for the extra drivers.
    ASSERT_EQ(environment_.processes.size(), 3u);
    EXPECT_NE(environment_.processes[0].find(L"\\NAZO\\DpInst.exe\" /q /se"), std::wstring::npos);

    // A restart the staged drivers asked for is reported although the extra drivers failed.
    environment_.processes.clear();
    // The codes are taken in order of starting: the staged drivers ask for a restart, the first
    // extra driver fails, the second returns 0.
    environment_.dpInstExits = {0x40000000, 0x80000000, 0};
    EXPECT_EQ(silentRun(" -stageDrivers"), ExitRestartRequired);
    // The list spans both runs, so the first one, which needed no restart, added nothing to it.
    EXPECT_EQ(environment_.softwareRebootCalls, std::vector<bool>{true});

    // Staged drivers that fail leave the run failed.
    environment_.processes.clear();
    environment_.dpInstExits = {0x80000000};
    EXPECT_EQ(silentRun(" -stageDrivers"), ExitFailure);
    // A failure of the staged drivers ends the run before the extra drivers start.
    EXPECT_EQ(environment_.processes.size(), 1u);
}

TEST_F(SetupRunTest, ARestartThatStartsEndsTheRun) {
    environment_.rebootNeededNow = true;
    EXPECT_EQ(silentRun(), ExitSuccess);
    EXPECT_EQ(environment_.restarts, 1);
    // Has to be checked before the second run, which writes this line to the same log.
    EXPECT_FALSE(logged("Installation completed successfully."));

    environment_.restarts = 0;
    EXPECT_EQ(silentRun(" -noreboot"), ExitSuccess);
    EXPECT_EQ(environment_.restarts, 0);
    EXPECT_TRUE(logged("Installation completed successfully."));
}

TEST_F(SetupRunTest, TheInstallCompletePageOpensWhenTheBuildAsksAndTheUserSees) {
    resources_.strings[{6, NeutralLanguage}] = L"Yes";
    environment_.devices = {L"USB\\VID_2E7A&PID_4020\\1"};
    EXPECT_EQ(run("-suppressUpToDateInfo"), ExitSuccess);
    ASSERT_EQ(environment_.urls.size(), 1u);
    // The version is the product's from the extended properties, 23 is string 1, and 4020 is taken
    // from the PID part of the scripted device id.
    EXPECT_NE(environment_.urls[0].find(L"version=8.0.693.0&productId=23&pid=4020"),
              std::wstring::npos);
    EXPECT_EQ(run("-suppressUpToDateInfo -disableInstallCompleteNotification"), ExitSuccess);
    EXPECT_EQ(silentRun(), ExitSuccess);
    // Still the first run's page: neither the switch nor the silent run added one.
    EXPECT_EQ(environment_.urls.size(), 1u);
}

TEST_F(SetupRunTest, TheBrandingProductIsInstalledAndUpgradedOverTheRecords) {
    setCoreVersion("8.0.644.0");
    environment_.versionIndex = 12;
    setCount(0);
    EXPECT_EQ(silentRun(), ExitSuccess);
    EXPECT_EQ(coreRuns(), 0u);
    EXPECT_EQ(tk::installer::readProductCount(), 1u);
    EXPECT_TRUE(os::files::exists(productCabinet(BrandingProduct)));
    bool imported = false;
    for (const std::wstring& command : environment_.runner.commands)
        imported = imported || command.find(tk::installer::test::regPath() + L" IMPORT \"") == 0;
    EXPECT_TRUE(imported);

    // What AddProduct.reg records; the next build replaces it and the count stays.
    record("Vextrel Graphics", BrandingUpgrade, BrandingProduct, false);
    // Cleared so that commands[0] belongs to the upgrade, where removing the old product's records
    // must come first. The count then goes from 1 to 0 and back to 1.
    environment_.runner.commands.clear();
    EXPECT_EQ(silentRun(), ExitSuccess);
    EXPECT_EQ(tk::installer::readProductCount(), 1u);
    EXPECT_TRUE(os::files::exists(productCabinet(BrandingProduct)));
    ASSERT_FALSE(environment_.runner.commands.empty());
    EXPECT_NE(environment_.runner.commands[0].find(L"RemoveProduct.reg"), std::wstring::npos);

    // A count that disagrees with the records fails the installation.
    setCount(0);
    // The product is still recorded while the count says 0.
    EXPECT_EQ(silentRun(), ExitFailure);
}

TEST_F(SetupRunTest, AnUnsignedBrandingCabinetIsNeverImported) {
    // The core is already current, so the check that fails here is the branding cabinet's and not
    // the core package's.
    setCoreVersion("8.0.644.0");
    environment_.versionIndex = 12;
    environment_.signedByMaker = false;
    setCount(0);
    EXPECT_EQ(silentRun(), ExitFailure);
    EXPECT_EQ(environment_.cleanups, 0);
    EXPECT_TRUE(environment_.runner.commands.empty());
    EXPECT_FALSE(os::files::exists(productCabinet(BrandingProduct)));
    EXPECT_TRUE(logged("the earlier installation is kept")) << updateLogText();
}

} // namespace
} // namespace vx::app::setupInstall
