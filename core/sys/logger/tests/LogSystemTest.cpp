/*
 * Exercises a log system of each test's own, from a write on a module to the finished line. A
 * capturing sink collects the enciphered lines in a shared vector, and the tests decipher them to
 * check layout, filtering by level and writing from several threads. The extra output on standard
 * error is captured and deciphered in the same way.
 */
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/tests/LogSystemTestAccess.h"
#include "core/sys/logger/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace vx::sys::Logger {
namespace {

using test::CapturingSink;
using test::decipherLines;

// The vector is shared with the sink, which the log system owns. Members are initialised in
// declaration order, so lines must stay above system: the sink is built from it.
struct SinkSystem {
    explicit SinkSystem(int verbosity, std::uint32_t flags = 0)
        : lines(std::make_shared<std::vector<std::string>>()),
          system(LogSystem::create("LogSystemTest", verbosity, flags, std::string(),
                                   std::make_unique<CapturingSink>(lines))) {}
    std::vector<std::string> plainLines() const { return decipherLines(*lines); }

    std::shared_ptr<std::vector<std::string>> lines;
    std::unique_ptr<LogSystem> system;
};

TEST(LogSystem, ModulesAreSharedByExactName) {
    SinkSystem log(Info);
    Module& painter = log.system->findOrCreateModule("Painter");
    EXPECT_EQ(&log.system->findOrCreateModule("Painter"), &painter);
    EXPECT_NE(&log.system->findOrCreateModule("painter"), &painter);
    EXPECT_EQ(painter.name, "Painter");
    EXPECT_EQ(painter.system, log.system.get());
}

TEST(LogSystem, SinkReceivesEachLineWholeInTheFullLayout) {
    SinkSystem log(Info);
    Module& module = log.system->findOrCreateModule("Painter");
    log.system->write(module, Warn, "/src/core/dez/Painter.cpp", 42, "CTX", "three\tfields");
    ASSERT_EQ(log.lines->size(), 1u);
    EXPECT_EQ(log.lines->front().back(), '\n');
    const std::string line = log.plainLines().front();
    const std::string afterTime = "\t\tPainter\tCTX\tWARN\tPainter.cpp:42\tthree\tfields";
    ASSERT_GT(line.size(), afterTime.size());
    // Only the tail is compared because the time at the front varies. The tail starts with two
    // tabs, as the thread field between them is empty, and the tab inside the text comes through
    // unchanged.
    EXPECT_EQ(line.substr(line.size() - afterTime.size()), afterTime) << line;
    EXPECT_EQ(line.find(':'), 2u) << line;
}

TEST(LogSystem, OutputsTakeOnlyTheLevelsUpToTheirVerbosity) {
    SinkSystem log(Info);
    Module& module = log.system->findOrCreateModule("Filter");
    EXPECT_EQ(module.verbosity.load(), Info);
    // The level doubles as the source line number, so f.cpp:0, f.cpp:2 and f.cpp:4 show which
    // writes got through. Level -1 is dropped although it is below Info, as are 7 and 100 beyond
    // Verbose.
    for (int level : {-1, Always, Error, Info, Debug, Verbose, 7, 100})
        log.system->write(module, level, "f.cpp", level, "", "level");
    std::vector<std::string> lines = log.plainLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\tALWAYS\tf.cpp:0\t"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\tERROR\tf.cpp:2\t"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\tINFO\tf.cpp:4\t"), std::string::npos) << lines[2];
}

TEST(LogSystem, StandardErrorFlagAddsTheShortLayoutOnStandardError) {
    SinkSystem log(Debug, AlsoStandardError);
    Module& module = log.system->findOrCreateModule("Engine");
    ::testing::internal::CaptureStderr();
    log.system->write(module, Debug, "Engine.cpp", 1, "E1", "started");
    log.system->write(module, Verbose, "Engine.cpp", 2, "E1", "suppressed");
    const std::string captured = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(captured.empty());
    // The first line break is also the last character, so exactly one line came out.
    EXPECT_EQ(captured.find('\n'), captured.size() - 1) << captured;
    EXPECT_EQ(decipherLines({captured}), std::vector<std::string>{"[Engine E1] started"});
    EXPECT_EQ(log.lines->size(), 1u);
}

// CapturingSink appends without a lock, so this holds only if the log system hands over one line
// at a time. Each thread repeats a text of its own; a mixed line would fail to decipher or add a
// fifth text to the counts, which must be four texts of 200 lines.
TEST(LogSystem, LinesOfManyThreadsNeverInterleave) {
    SinkSystem log(Info);
    Module& module = log.system->findOrCreateModule("Threads");
    constexpr int threads = 4;
    constexpr int linesEach = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            const std::string text = "thread " + std::to_string(t) + std::string(100, 'a' + t);
            for (int i = 0; i < linesEach; ++i)
                log.system->write(module, Info, "T.cpp", i, "", text);
        });
    for (std::thread& writer : writers)
        writer.join();
    const std::vector<std::string> lines = log.plainLines();
    ASSERT_EQ(lines.size(), std::size_t{threads * linesEach});
    std::map<std::string, int> counts;
    for (const std::string& line : lines)
        ++counts[line.substr(line.find_last_of('\t') + 1)];
    ASSERT_EQ(counts.size(), std::size_t{threads});
    for (const auto& [text, count] : counts)
        EXPECT_EQ(count, linesEach) << text;
}

TEST(LogSystem, NoMainFileWithoutDirectoryOrDebugDirectoryFlag) {
    SinkSystem log(Info);
    EXPECT_EQ(log.system->logDirectory(), "");
    EXPECT_EQ(LogSystemTestAccess::mainLogPath(*log.system), "");
    // The limit is 1024 * 1024 even with no main file to apply it to.
    EXPECT_EQ(LogSystemTestAccess::mainFileMaximumSize(*log.system), 1048576u);
}

} // namespace
} // namespace vx::sys::Logger
