/*
 * Feeds whole command lines to the setup parser and checks the settings, the printed text and
 * whether the parse failed. parseSetupLine ties these together: it captures standard output around
 * the parse, turns the parser's exception into a flag and then asks for the settings, which also
 * depend on two texts from outside the command line.
 */
#include "setup/app/run/SetupCommandLine.h"

#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::app::setupInstall {
namespace {

struct ParsedLine {
    SetupSettings settings;
    bool failed = false;
    std::string printed;
};

// The default texts leave the licence shown and the system check at mode 0, so a test that passes
// only a command line sees the effect of its switches alone.
ParsedLine parseSetupLine(const std::string& text, const std::string& eula = "No",
                          const std::string& systemCheck = "Yes") {
    SetupCommandLine line;
    ParsedLine result;
    ::testing::internal::CaptureStdout();
    // Only a MessageException counts as a failed parse; any other exception goes on to the test
    // and fails it.
    try {
        line.parse(text);
    } catch (const sys::MessageException&) {
        result.failed = true;
    }
    // Ends the capture on both paths. GoogleTest allows one capture of standard output at a time,
    // so each start needs this call before the next.
    result.printed = ::testing::internal::GetCapturedStdout();
    // Asked for even after a failure, which lets a test see the switches that were still taken
    // from a rejected line.
    result.settings = line.settings(eula, systemCheck);
    return result;
}

TEST(SetupCommandLine, RegistersTheSwitchesInOrderUnderTheSetupGroup) {
    SetupCommandLine line;
    EXPECT_EQ(line.group().getName(), "Setup");
    std::vector<std::string> names;
    for (const sys::option::Option* member : line.group().members())
        names.push_back(member->getName());
    // The comparison covers the order as well, so a new switch has to be added here at the place
    // where it is registered.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "noreboot", "noAutomaticUpdateChecks", "suppressUpToDateInfo", "silent",
                         "stageDrivers", "ignoreCompatibility",
                         "disableInstallCompleteNotification", "mupLogFile", "extractAsDriver"}));
}

TEST(SetupCommandLine, SwitchesSetTheirSettings) {
    const ParsedLine none = parseSetupLine("");
    EXPECT_FALSE(none.failed);
    EXPECT_FALSE(none.settings.silent || none.settings.noReboot || none.settings.alwaysInstall ||
                 none.settings.stageDrivers || none.settings.suppressEula ||
                 none.settings.quietMessages);
    EXPECT_TRUE(none.settings.installCompleteNotification);
    EXPECT_EQ(none.settings.systemCheckMode, 0u);

    // A repeated switch is no error, the last of two values wins, and the stray word at the end is
    // ignored. alwaysInstall becomes true although -suppressUpToDateInfo is absent, so another
    // switch on this line sets it too.
    const ParsedLine all =
        parseSetupLine("-noreboot -noAutomaticUpdateChecks -silent -silent -stageDrivers "
                       "-ignoreCompatibility -disableInstallCompleteNotification "
                       "-mupLogFile first.log -mupLogFile second.log -extractAsDriver out stray");
    EXPECT_FALSE(all.failed) << all.printed;
    EXPECT_TRUE(all.settings.noReboot);
    EXPECT_TRUE(all.settings.silent);
    EXPECT_TRUE(all.settings.alwaysInstall);
    EXPECT_TRUE(all.settings.stageDrivers);
    EXPECT_TRUE(all.settings.suppressEula);
    EXPECT_TRUE(all.settings.quietMessages);
    EXPECT_FALSE(all.settings.installCompleteNotification);
    EXPECT_EQ(all.settings.systemCheckMode, 1u);
    EXPECT_EQ(all.settings.mupLogFile, "second.log");
    EXPECT_EQ(all.settings.extractAsDriver, "out");
}

TEST(SetupCommandLine, DerivedSettingsFollowThePayloadTexts) {
    EXPECT_TRUE(parseSetupLine("-suppressUpToDateInfo").settings.alwaysInstall);
    // A silent run without a log still shows its message boxes.
    EXPECT_FALSE(parseSetupLine("-silent").settings.quietMessages);
    EXPECT_TRUE(parseSetupLine("", "Yes").settings.suppressEula);
    // The text "No" alone gives mode 2. On the next line -ignoreCompatibility takes precedence
    // over it and gives mode 1, as it does with "Yes" in the test above.
    EXPECT_EQ(parseSetupLine("", "No", "No").settings.systemCheckMode, 2u);
    EXPECT_EQ(parseSetupLine("-ignoreCompatibility", "No", "No").settings.systemCheckMode, 1u);
}

TEST(SetupCommandLine, QuotedValuesKeepTheirSpacesAndDashes) {
    EXPECT_EQ(parseSetupLine("-mupLogFile \"C:\\My Logs\\setup.log\"").settings.mupLogFile,
              "C:\\My Logs\\setup.log");
    // The quoted path holds " -b", which would look like the start of a switch if the line were
    // split at dashes before quotes were honoured. The switch after the closing quote must still
    // be found.
    const ParsedLine dashed = parseSetupLine("-mupLogFile \"C:\\a -b\\log.txt\" -silent");
    EXPECT_FALSE(dashed.failed) << dashed.printed;
    EXPECT_EQ(dashed.settings.mupLogFile, "C:\\a -b\\log.txt");
    EXPECT_TRUE(dashed.settings.silent);
}

TEST(SetupCommandLine, UnknownSwitchesFailTheRunAfterTheWholeLine) {
    struct Case {
        const char* text;
        const char* printed;
    };
    // Switch names are case-sensitive, and a known switch whose value is missing is reported like
    // an unknown one. The printed text is compared in full, so nothing else may go to standard
    // output.
    const Case cases[] = {
        {"-Silent", "Unknown argument: -Silent\n"},
        {"-silent -mupLogFile", "Unknown argument: -mupLogFile\n"},
        {"-bogus -noreboot", "Unknown argument: -bogus\n"},
    };
    for (const Case& item : cases) {
        const ParsedLine parsed = parseSetupLine(item.text);
        EXPECT_TRUE(parsed.failed) << item.text;
        EXPECT_EQ(parsed.printed, item.printed) << item.text;
    }
    // The switches around the unknown one still count.
    EXPECT_TRUE(parseSetupLine("-bogus -noreboot").settings.noReboot);
}

} // namespace
} // namespace vx::app::setupInstall
