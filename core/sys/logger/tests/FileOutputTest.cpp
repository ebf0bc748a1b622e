/*
 * Tests the names of log files and the life of a file output: how each mode opens its file, when a
 * full file restarts, what happens when it can't be opened or moved aside, and how lines logged
 * from several threads are ordered. Most tests prepare a temporary folder, write records straight
 * to a FileOutput and read the files back deciphered. The threaded tests go through a LogSystem
 * instead, with a second output in the same module recording the order of logging for comparison.
 */
#include "core/sys/logger/FileOutput.h"
#include "core/sys/logger/Levels.h"
#include "core/sys/logger/LogFileNames.h"
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vx::sys::Logger {
namespace {

namespace fs = std::filesystem;
using test::decipherLines;
using test::readLogFile;
using test::TemporaryFolder;

LogRecord lineRecord(std::string_view text) {
    LogRecord record;
    record.level = Info;
    record.sourceFile = "FileOutputTest.cpp";
    record.sourceLine = 1;
    record.module = "Files";
    record.text = text;
    return record;
}

// Binary mode keeps "\n" a single byte on every platform, which the tests that compare sizes with
// a maximum rely on. The temporary stream closes at the end of the statement, so the content is in
// the file on return.
void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The record's text is the last tab-separated field of a line. A line without a tab comes back
// whole, because npos + 1 wraps to 0.
std::string lastField(const std::string& line) {
    return line.substr(line.find_last_of('\t') + 1);
}

TEST(LogFileNames, OldAndDecoratedNamesGoBeforeTheFileNamesExtension) {
    os::LocalTime time;
    time.year = 2024;
    time.month = 1;
    time.day = 31;
    time.hour = 23;
    time.minute = 5;
    time.second = 9;
    struct Case {
        std::string path;
        std::string old;
        std::string decorated;
        std::string pattern;
    };
    // The third path has a dot only in its folder, so the name has no extension and the additions
    // go at the end. In the fourth only the last dot counts, and both kinds of separator end the
    // folder part. Patterns leave the folder out. Month, day and time are padded with zeros:
    // 23:05:09 becomes 230509.
    const Case cases[] = {
        {"a.log", "a.old.log", "a20240131-230509.log", "a*-*.log"},
        {"logs/VextrelManager.log", "logs/VextrelManager.old.log",
         "logs/VextrelManager20240131-230509.log", "VextrelManager*-*.log"},
        {"my.logs/trace", "my.logs/trace.old", "my.logs/trace20240131-230509", "trace*-*"},
        {"c:\\v1.2\\x.y.txt", "c:\\v1.2\\x.y.old.txt", "c:\\v1.2\\x.y20240131-230509.txt",
         "x.y*-*.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oldFileName(c.path), c.old) << c.path;
        EXPECT_EQ(decoratedFileName(c.path, time), c.decorated) << c.path;
        EXPECT_EQ(decoratedFilePattern(c.path), c.pattern) << c.path;
    }
}

TEST(LogFileNames, AsctimeFormHasTwentyFourCharacters) {
    os::LocalTime time;
    time.year = 2024;
    time.month = 3;
    time.day = 7;
    // Weekdays count from Sunday as 0, so 4 is Thursday.
    time.weekday = 4;
    time.hour = 9;
    time.minute = 8;
    time.second = 7;
    EXPECT_EQ(asctimeText(time), "Thu Mar  7 09:08:07 2024");
    // A day of one digit is padded with a space, which keeps the length at 24 for the 7th as well
    // as the 17th.
    time.day = 17;
    EXPECT_EQ(asctimeText(time).size(), 24u);
}

TEST(FileOutput, NewModeKeepsThePreviousFileOnceAsOld) {
    TemporaryFolder folder;
    writeFile(folder.path() / "a.log", "previous\n");
    writeFile(folder.path() / "a.old.log", "older\n");
    {
        // The inner block destroys the output, and so closes the file, before the files are read
        // back. Only one earlier generation survives: "previous" replaces "older" in a.old.log.
        FileOutput output(1, (folder.path() / "a.log").string(), FileMode::New, 0, 0,
                          builtInLineCipher());
        output.write(lineRecord("fresh"));
    }
    EXPECT_EQ(folder.fileNames(), (std::vector<std::string>{"a.log", "a.old.log"}));
    EXPECT_EQ(readFile(folder.path() / "a.old.log"), "previous\n");
    const std::vector<std::string> lines = readLogFile(folder.path() / "a.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lastField(lines[0]), "fresh");
}

TEST(FileOutput, AppendModeContinuesTheFile) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "main.log").string();
    for (const char* text : {"first run", "second run"}) {
        // Each pass builds a new output on the same path, as a second run of the program would.
        // The maximum of 1048576 is far from reached, so no restart line comes between the two.
        FileOutput output(1, path, FileMode::Append, 1048576, 0, builtInLineCipher());
        output.write(lineRecord(text));
    }
    const std::vector<std::string> lines = readLogFile(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lastField(lines[0]), "first run");
    EXPECT_EQ(lastField(lines[1]), "second run");
}

TEST(FileOutput, FileAtItsMaximumTakesOneMoreLineThenRestarts) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "main.log";
    const std::uint64_t maximum = 1048576;
    writeFile(path, std::string(maximum - 1, 'x') + "\n"); // exactly the maximum
    FileOutput output(1, path.string(), FileMode::Append, maximum, 0, builtInLineCipher());

    // A restart needs a size above the maximum, not equal to it. The file holds exactly 1048576
    // bytes, so this line is still appended and pushes it over.
    output.write(lineRecord("still appended"));
    EXPECT_GT(fs::file_size(path), maximum);
    EXPECT_FALSE(fs::exists(folder.path() / "main.old.log"));

    // The file is now too large, so this write first moves it to main.old.log. The new file opens
    // with a restart line, ahead of the record that caused it.
    output.write(lineRecord("after the restart"));
    EXPECT_GE(fs::file_size(folder.path() / "main.old.log"), maximum);
    const std::vector<std::string> lines = readLogFile(path);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\tALWAYS\t"), std::string::npos) << lines[0];
    EXPECT_NE(lastField(lines[0]).find("Log file restarted at "), std::string::npos) << lines[0];
    EXPECT_EQ(lastField(lines[1]), "after the restart");
}

TEST(FileOutput, MaximumSizeZeroNeverRestarts) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "big.log";
    // Already 2097153 bytes long, so with any smaller maximum the first write would restart it and
    // leave an old copy beside it.
    writeFile(path, std::string(2 * 1048576, 'x') + "\n");
    FileOutput output(1, path.string(), FileMode::Append, 0, 0, builtInLineCipher());
    output.write(lineRecord("one"));
    output.write(lineRecord("two"));
    EXPECT_EQ(folder.fileNames(), std::vector<std::string>{"big.log"});
}

TEST(FileOutput, FileThatCannotBeMovedAsideKeepsItsContent) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "stuck.log";
    // A folder in the way of the old name: neither deleting it nor renaming onto it works.
    fs::create_directories(folder.path() / "stuck.old.log" / "inside");
    const std::string previous = std::string(2000, 'x') + "\n";
    writeFile(path, previous);
    // The file's 2001 bytes exceed the maximum of 1000, so the first write already tries to
    // restart.
    FileOutput output(1, path.string(), FileMode::Append, 1000, 0, builtInLineCipher());
    output.write(lineRecord("restarts"));
    output.write(lineRecord("after"));
    const std::string content = readFile(path);
    // The earlier content is plain text, not enciphered lines, so it is compared as it is and only
    // the rest is split and deciphered.
    EXPECT_EQ(content.substr(0, previous.size()), previous);
    // One restart line that says why the file goes on, not one before every line.
    std::istringstream rest(content.substr(previous.size()));
    std::vector<std::string> enciphered;
    for (std::string line; std::getline(rest, line);)
        enciphered.push_back(line);
    const std::vector<std::string> lines = decipherLines(enciphered);
    // The restart line and the two records. The file is still over its maximum at the second
    // write, so a fourth line would mean that the failed restart was announced again.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("Log file restarted at "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("could not be renamed to "), std::string::npos) << lines[0];
    EXPECT_EQ(lastField(lines[1]), "restarts");
    EXPECT_EQ(lastField(lines[2]), "after");
}

TEST(FileOutput, MissingFolderLosesLinesAndTriesAgain) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "later" / "x.log";
    FileOutput output(1, path.string(), FileMode::Append, 65536, 0, builtInLineCipher());
    // The output creates no folders, so this line is lost without an exception.
    output.write(lineRecord("lost"));
    EXPECT_FALSE(fs::exists(path));
    fs::create_directories(folder.path() / "later");
    output.write(lineRecord("found"));
    const std::vector<std::string> lines = readLogFile(path);
    // One line stands ahead of "found", which is why the record is looked for at index 1.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lastField(lines[1]), "found");
}

TEST(FileOutput, DecorateModePrunesToTheNewestAndOpensATimeStampedFile) {
    TemporaryFolder folder;
    for (const char* name : {"t20200101-000000.log", "t20210101-000000.log", "t20220101-000000.log",
                             "t20230101-000000.log", "other.log"})
        writeFile(folder.path() / name, "old\n");
    // The limit of 2 applies to the stamped files already there: those of 2020 and 2021 go, those
    // of 2022 and 2023 stay. The newly opened file comes on top, and other.log doesn't match the
    // pattern, which makes four files.
    FileOutput output(1, (folder.path() / "t.log").string(), FileMode::Decorate, 0, 2,
                      builtInLineCipher());
    output.write(lineRecord("decorated"));
    const std::vector<std::string> names = folder.fileNames();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "other.log");
    EXPECT_EQ(names[1], "t20220101-000000.log");
    EXPECT_EQ(names[2], "t20230101-000000.log");
    // The stamp comes from the clock, so only its shape can be checked. The checks by index rely
    // on the names being sorted, which puts the newest stamp last.
    EXPECT_TRUE(std::regex_match(names[3], std::regex(R"(t20\d{6}-\d{6}\.log)"))) << names[3];
    EXPECT_EQ(lastField(readLogFile(folder.path() / names[3]).at(0)), "decorated");
}

TEST(FileOutput, DecorateModeWithCountZeroDeletesNothing) {
    TemporaryFolder folder;
    for (const char* name : {"t20200101-000000.log", "t20210101-000000.log"})
        writeFile(folder.path() / name, "old\n");
    FileOutput output(1, (folder.path() / "t.log").string(), FileMode::Decorate, 0, 0,
                      builtInLineCipher());
    // The two old files and the new one, which the constructor opens before anything is written.
    EXPECT_EQ(folder.fileNames().size(), 3u);
}

// Keeps the texts in the order the log system hands them over under its lock: the order in
// which the lines were logged.
class LoggedOrder : public Output {
public:
    // The inherited queue calls write at once under the log lock, so the vector needs no lock of
    // its own and its order is the order in which lines took their places.
    void write(const LogRecord& record) override { texts.emplace_back(record.text); }
    std::vector<std::string> texts;
};

// Eight threads log at once through one file, whose writes leave the log lock, beside an output
// that keeps the order in which they were logged.
class FileOutputThreads : public ::testing::Test {
protected:
    static constexpr int threads = 8;

    // Returns once every thread has logged its lines and the file has been let go.
    void logFromThreads(std::uint64_t maximumSize, int linesPerThread) {
        const auto system = LogSystem::create("Threads", Info, 0, std::string(), nullptr);
        FileOutput file(1, path_.string(), FileMode::Append, maximumSize, 0, builtInLineCipher());
        Module& module = system->findOrCreateModule("Threads");
        // Replaces the module's outputs directly, without the log lock, which is possible only
        // because no other thread uses the module yet.
        module.outputs = {{&file, Info}, {&order_, Info}};
        // The set of outputs for a level is built on first use and then kept. Dropping the sets
        // makes the next line build them from the two outputs above.
        for (auto& set : module.levelOutputs)
            set.reset();
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                // Texts such as "3/17" name the thread and its line, so that a lost, repeated or
                // misplaced line shows up in the comparison.
                for (int i = 0; i < linesPerThread; ++i)
                    system->write(module, Info, "FileOutputTest.cpp", 1, "",
                                  std::to_string(t) + "/" + std::to_string(i));
            });
        }
        // The module holds a bare pointer to the local file output, so all threads must be done
        // before that output goes out of scope.
        for (std::thread& writer : writers)
            writer.join();
    }

    const TemporaryFolder folder_;
    const fs::path path_ = folder_.path() / "threads.log";
    LoggedOrder order_;
};

// The file holds every line whole, once, in the order the lines were logged, by the time the
// threads are done.
TEST_F(FileOutputThreads, LinesLoggedAtOnceReachTheFileWholeInTheOrderTheyWereLogged) {
    constexpr int linesPerThread = 400;
    // A maximum of 0 rules out restarts, so all 8 * 400 = 3200 lines must be in the one file.
    logFromThreads(0, linesPerThread);
    std::vector<std::string> inFile;
    for (const std::string& line : readLogFile(path_))
        inFile.push_back(lastField(line));
    // Confirms first that the reference list is complete; otherwise two lists lacking the same
    // lines would pass as equal.
    ASSERT_EQ(order_.texts.size(), std::size_t(threads * linesPerThread));
    EXPECT_EQ(inFile, order_.texts);
}

// The same with a file small enough to restart many times while the threads log: the file and
// its old copy hold the last lines logged, in order, with nothing of the old file in the new one.
TEST_F(FileOutputThreads, LinesLoggedAtOnceAcrossRestartsKeepTheirOrderInTheFileAndItsOldCopy) {
    logFromThreads(16384, 300);
    const std::vector<std::string> current = readLogFile(path_);
    ASSERT_FALSE(current.empty());
    EXPECT_NE(lastField(current.front()).find("Log file restarted at "), std::string::npos)
        << "a line queued before the restart went to the new file: " << current.front();
    std::vector<std::string> kept;
    // The old copy is read first because its lines were logged before those of the current file.
    for (const fs::path& part : {folder_.path() / "threads.old.log", path_}) {
        for (const std::string& line : readLogFile(part)) {
            // Restart lines come from the file output itself and never reach order_, so they are
            // left out of the comparison.
            if (lastField(line).find("Log file restarted at ") == std::string::npos)
                kept.push_back(lastField(line));
        }
    }
    ASSERT_GT(kept.size(), 0u);
    // After a single restart the two files would still hold every line. Fewer lines than logged
    // means that an old copy has been replaced by a newer one.
    ASSERT_LT(kept.size(), order_.texts.size()) << "the file never restarted";
    // Compares with the tail of the same length: if 150 of the 2400 lines were kept, they must be
    // entries 2250 to 2399. A gap or swap at the change of files would break the match.
    const std::vector<std::string> last(order_.texts.end() - std::ptrdiff_t(kept.size()),
                                        order_.texts.end());
    EXPECT_EQ(kept, last);
}

TEST(FileOutput, ModeNamesParseInAnyCase) {
    // Starts at a value outside the expected modes, so the first check can't pass unless the
    // parser sets it.
    int mode = -1;
    EXPECT_TRUE(parseFileMode("decorate", mode));
    EXPECT_EQ(mode, FileMode::Decorate);
    EXPECT_TRUE(parseFileMode("APPEND", mode));
    EXPECT_EQ(mode, FileMode::Append);
    EXPECT_TRUE(parseFileMode("New", mode));
    EXPECT_EQ(mode, FileMode::New);
    // The whole name must match: "Newest" is refused although it begins with "New".
    EXPECT_FALSE(parseFileMode("Newest", mode));
    EXPECT_FALSE(parseFileMode("", mode));
}

} // namespace
} // namespace vx::sys::Logger
