/*
 * Pins down the exact text that a log record turns into. One sample record with known fields goes
 * through layOut in the full and the short layout, with single fields changed where a test needs
 * an edge case. The helpers for elapsed time, source file names and level names are also checked
 * on their own, against tables of inputs and expected results.
 */
#include "core/sys/logger/LineLayout.h"
#include "core/sys/logger/Levels.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vx::sys::Logger {
namespace {

LogRecord sampleRecord() {
    LogRecord record;
    record.elapsed = 3723004; // 1 h 2 min 3 s 4 ms
    record.level = Warn;
    record.sourceFile = "Painter.cpp";
    record.sourceLine = 217;
    record.module = "Painter";
    record.context = "0000000012345678";
    record.thread = "UpdateEngine";
    record.text = "dropped 3 rectangles";
    return record;
}

TEST(LineLayout, FullLayoutJoinsTheSevenFieldsWithTabs) {
    EXPECT_EQ(layOut(sampleRecord(), 1),
              "01:02:03.004\tUpdateEngine\tPainter\t0000000012345678\tWARN\tPainter.cpp:217\t"
              "dropped 3 rectangles");
}

// An empty field still keeps its tab, so fields can be found by position: this line has the same
// six tabs as one with every field filled.
TEST(LineLayout, FullLayoutKeepsEmptyFieldsInPlace) {
    LogRecord record = sampleRecord();
    record.thread = "";
    record.context = "";
    record.text = "";
    record.level = Verbose;
    // Any line type other than 0 is the full layout.
    EXPECT_EQ(layOut(record, 7), "01:02:03.004\t\tPainter\t\tVERBOSE\tPainter.cpp:217\t");
}

TEST(LineLayout, ShortLayoutIsModuleContextAndText) {
    LogRecord record = sampleRecord();
    record.module = "Mod";
    record.context = "X";
    record.text = "T";
    EXPECT_EQ(layOut(record, 0), "[Mod X] T");
    // Without a context the space before it goes too, leaving no gap inside the brackets.
    record.context = "";
    EXPECT_EQ(layOut(record, 0), "[Mod] T");
}

// Hours take at least two digits and do not roll over into days: 360000000 / 3600000 = 100 hours.
// The last case is 596 h, 31 min and 23.648 s.
TEST(LineLayout, ElapsedTimeIsPaddedAndHoursGrow) {
    struct Case {
        std::int64_t milliseconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00.000"},
        {3723004, "01:02:03.004"},
        {59999, "00:00:59.999"},
        {360000000, "100:00:00.000"},
        // Past the 24.8 days at which 32-bit milliseconds wrap.
        {std::int64_t{2147483648}, "596:31:23.648"},
    };
    for (const Case& c : cases) {
        std::string text;
        appendElapsed(c.milliseconds, text);
        EXPECT_EQ(text, c.text) << c.milliseconds;
    }
}

TEST(LineLayout, EveryLevelHasItsName) {
    const char* names[] = {"ALWAYS", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERBOSE"};
    LogRecord record = sampleRecord();
    // The level itself is the index into names, so the table must follow the order of the level
    // values from 0 upwards.
    for (int level = Always; level <= Verbose; ++level) {
        record.level = level;
        const std::string line = layOut(record, 1);
        EXPECT_NE(line.find(std::string("\t") + names[level] + "\t"), std::string::npos) << line;
    }
}

TEST(LineLayout, SourceFileIsShownByItsLastComponent) {
    struct Case {
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        {"c:\\build\\core\\Painter.cpp", "Painter.cpp"},
        {"/home/build/core/Painter.cpp", "Painter.cpp"},
        {"Painter.cpp", "Painter.cpp"},
        {"c:/build\\core/Painter.cpp", "core/Painter.cpp"}, // cut after the last "\"
        {"@@c2VjcmV0L3BhdGg=@@", "@@c2VjcmV0L3BhdGg=@@"},   // an enciphered path stays whole
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceFileName(c.path), c.shown) << c.path;
}

// Only a whole name matches: a digit, a longer word or a leading space gives the fallback. Fatal
// serves as the fallback because no case spells it, so it can't be mistaken for a parsed name.
TEST(LineLayout, LevelNamesParseInAnyCase) {
    struct Case {
        const char* text;
        int level;
    };
    const Case cases[] = {
        {"debug", Debug}, {"VERBOSE", Verbose}, {"Always", Always}, {"eRRoR", Error},
        {"4", Fatal},     {"", Fatal},          {"INFOS", Fatal},   {" INFO", Fatal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseLevelName(c.text, Fatal), c.level) << c.text;
}

} // namespace
} // namespace vx::sys::Logger
