// The on-screen display program's arguments and its usage text.
#include "monitor-tools/osd/OsdCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::app::osd {
namespace {

// A four digit id gets 0x01000000 added, so "ff03" becomes 0x0100FF03, the id that also stands in
// when there are no arguments. The generic id is written in full, with or without its leading
// zero, and needs a prefix that is not empty.
TEST(OsdCommandLine, ReadsProductIdsOrTheGenericIdWithASerialPrefix) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        std::vector<std::uint32_t> pids;
        std::string prefix;
    };
    const Case cases[] = {
        {{}, true, {0x0100FF03}, ""},
        {{"ff03"}, true, {0x0100FF03}, ""},
        {{"FF03", "ff05"}, true, {0x0100FF03, 0x0100FF05}, ""},
        {{"100ff00", "VXM"}, true, {0x0100FF00}, "VXM"},
        {{"0100FF00", "VXM"}, true, {0x0100FF00}, "VXM"},
        {{"100ff00", ""}, false, {}, ""},
        {{"ff0"}, false, {}, ""},
        {{"ff033"}, false, {}, ""},
        {{"ff03", "xyz1"}, false, {}, ""},
        {{"-f03"}, false, {}, ""},
        {{"100ff01", "VXM"}, false, {}, ""},
    };
    // A refused command line leaves no ids behind, even when an earlier argument was good, as in
    // "ff03 xyz1". The error text is filled exactly when the arguments are refused; "-f03" has
    // four characters but its sign is no hexadecimal digit.
    for (const Case& c : cases) {
        OsdStart start;
        std::string error;
        EXPECT_EQ(parseOsdArguments(c.arguments, start, error), c.accepted)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(start.pids, c.pids) << testing::PrintToString(c.arguments);
        EXPECT_EQ(start.serialPrefix, c.prefix);
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
}

// The error comes first, set off from the usage by an empty line.
TEST(OsdCommandLine, UsageNamesBothFormsAfterTheError) {
    std::ostringstream out;
    writeUsage(out, "\"ff0\" is not a 4 digit hexadecimal product id");
    EXPECT_EQ(out.str(), "Error: \"ff0\" is not a 4 digit hexadecimal product id\n\n"
                         "Usage: \n"
                         "   Annex_Osd <pid1> <pid2> ...\n"
                         "   Annex_Osd 100ff00 CustomerPidPrefix\n"
                         "Where <pidN> is a 4 digit hexadecimal value\n");
}

} // namespace
} // namespace vx::app::osd
