/*
 * Feeds command lines to a group of options, as one text or as an argument vector, and checks
 * which options were set, what was printed and what was thrown. Options are tied to their group
 * when constructed, and parsing through the group changes them. Unknown switches are collected
 * over the whole line: each is printed, and one exception follows at the end.
 */
#include "core/sys/settings/GroupOption.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// The installer's kind of group: two flags and a string switch.
struct SetupCommandLine {
    // Declared first so that it exists before the options that are given it and is destroyed after
    // them. The order of the options below is also the order in which commandLineText() writes
    // them.
    GroupOption group{"Setup", "Install Vextrel software", ""};
    OptionInGroup<option::Flag> silent{group, "silent", "no user interface"};
    OptionInGroup<option::Flag> noreboot{group, "noreboot", "never restart"};
    OptionInGroup<option::String> logFile{group, "mupLogFile", ""};

    // The standard output of a parse, and whether it threw MessageException 12.
    std::pair<std::string, bool> parse(const std::string& text) {
        ::testing::internal::CaptureStdout();
        bool failed = false;
        // Catching here lets the printed text and the failure be returned together.
        try {
            group.parseCommandLine(text);
        } catch (const MessageException& error) {
            EXPECT_EQ(error.getMessageId(), 12u);
            failed = true;
        }
        return {::testing::internal::GetCapturedStdout(), failed};
    }
};

TEST(GroupOption, SplitsAtDelimiterRunsWithoutEmptyTokens) {
    // Quotes do not hold a token together: b"c d" is split at its blank and the quotes stay in the
    // pieces.
    EXPECT_EQ(splitToList("  a  b\"c d\" ", " "), (std::vector<std::string>{"a", "b\"c", "d\""}));
    EXPECT_TRUE(splitToList("", " ").empty());
    // Each character of the second argument is a delimiter by itself.
    EXPECT_EQ(splitToList("x,y;z", ",;"), (std::vector<std::string>{"x", "y", "z"}));
}

TEST(GroupOption, EmptyTextSetsNothing) {
    SetupCommandLine line;
    EXPECT_EQ(line.parse(""), std::make_pair(std::string(), false));
    EXPECT_EQ(line.silent.getOrigin(), option::Default);
    EXPECT_EQ(line.logFile.get(), "");
}

TEST(GroupOption, SetsFlagsInAnyOrderAndTakesStringValues) {
    SetupCommandLine line;
    EXPECT_EQ(line.parse("-noreboot   -silent -mupLogFile C:\\log.txt -silent"),
              std::make_pair(std::string(), false));
    EXPECT_TRUE(line.silent.get());
    EXPECT_TRUE(line.noreboot.get());
    EXPECT_EQ(line.silent.getOrigin(), option::CommandLine);
    EXPECT_EQ(line.logFile.get(), "C:\\log.txt");
    EXPECT_EQ(line.logFile.getOrigin(), option::CommandLine);
    // Written in declaration order and not as typed; the repeated -silent appears once, and a
    // blank follows each entry.
    EXPECT_EQ(line.group.commandLineText(), "-silent -noreboot -mupLogFile C:\\log.txt ");
}

TEST(GroupOption, UnknownArgumentsArePrintedThenRaisedOnce) {
    SetupCommandLine line;
    // Names are compared with their case. The bare word and the single dash are passed over
    // without a message, and parsing goes on after an unknown switch, so -noreboot still takes
    // effect.
    const auto [output, failed] = line.parse("-Silent positional - --silent -noreboot");
    EXPECT_TRUE(failed);
    EXPECT_EQ(output, "Unknown argument: -Silent\nUnknown argument: --silent\n");
    EXPECT_TRUE(line.noreboot.get());
    EXPECT_FALSE(line.silent.get());
}

TEST(GroupOption, StringSwitchWithoutValueIsUnknown) {
    SetupCommandLine line;
    const auto [output, failed] = line.parse("-silent -mupLogFile");
    EXPECT_TRUE(failed);
    EXPECT_EQ(output, "Unknown argument: -mupLogFile\n");
    EXPECT_TRUE(line.silent.get());
    EXPECT_EQ(line.logFile.getOrigin(), option::Default);
}

TEST(GroupOption, ArgumentVectorLosesTheConsumedEntries) {
    SetupCommandLine line;
    const char* entries[] = {"Setup.exe", "keep", "-silent", "-mupLogFile", "x", "also"};
    std::int32_t count = 6;
    // The count is both input and output: -silent, -mupLogFile and its value x are taken out, the
    // rest moves up, and 6 becomes 3 with the program name still in front.
    line.group.parseArguments(count, entries);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(entries[1], "keep");
    EXPECT_STREQ(entries[2], "also");
}

TEST(GroupOption, FlagTextsAndUsage) {
    SetupCommandLine line;
    EXPECT_EQ(line.silent.valueText(), "");
    line.silent.set(true);
    EXPECT_EQ(line.silent.valueText(), "flag");
    // The longest switch sets the width: a dash, ten letters and two blanks make 13, the same
    // number passed to printUsage() below.
    EXPECT_EQ(line.group.usageWidth(),
              static_cast<std::int32_t>(std::string("-mupLogFile  ").size()));
    std::ostringstream out;
    line.group.printUsage(out, 1, 13);
    EXPECT_EQ(out.str().substr(0, 11), "\n  Setup\n  ");
    EXPECT_THROW(line.group.clone(), InternalError);
}

} // namespace
} // namespace vx::sys
