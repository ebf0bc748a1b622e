/*
 * Checks objects that log through the Logged base class and the VX_LOG macros against the one
 * process-wide log system. A global test environment sets that system up before the first test,
 * with a sink that fills processLines; the LoggedLines fixture empties this vector before each
 * test and deciphers what the test wrote. Modules outlive the tests, so a test that changes a
 * module's verbosity either puts it back or uses a fresh module name. Tests of objects with their
 * own log files run inside a temporary current folder.
 */
#include "core/sys/logger/Logged.h"
#include "core/sys/logger/LogOnConditionChanger.h"
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/tests/LogSystemTestAccess.h"
#include "core/sys/logger/tests/LogTestSupport.h"
#include "core/sys/threads/Thread.h"

#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vx::sys::Logger {
namespace {

using test::CapturingSink;
using test::decipherLines;

// The test program's process-wide log system: everything goes to a sink that the tests read.
std::shared_ptr<std::vector<std::string>> processLines =
    std::make_shared<std::vector<std::string>>();

class ProcessLogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The log system reads its settings once, from an empty registry of its own.
        root_ = std::make_unique<os::testing::ScopedSystemRoot>();
        initialise("LoggedTest", Verbose, 0, std::string(),
                   std::make_unique<CapturingSink>(processLines));
    }
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<os::testing::ScopedSystemRoot> root_;
};

// Registering during static initialisation gets the environment in place before the test runner
// starts. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ProcessLogEnvironment);

class LoggedLines : public ::testing::Test {
protected:
    // The vector is emptied, not replaced, because the sink holds a pointer to this same one.
    void SetUp() override { processLines->clear(); }
    std::vector<std::string> lines() const { return decipherLines(*processLines); }
};

class Painter : public Logged {
public:
    explicit Painter(const std::string& context = {}) : Logged("Painter", context) {}
    // The increment sits inside the streamed expression, so evaluated tells whether the statement
    // built its text at all.
    void paint(int& evaluated, int level) const {
        VX_LOG(level) << "painted " << ++evaluated << " rectangles";
    }
};

TEST_F(LoggedLines, ObjectsOfOneNameShareOneModule) {
    Painter first;
    Painter second("B");
    EXPECT_EQ(&first.logModule(), &second.logModule());
    EXPECT_EQ(first.logModule().name, "Painter");
    // Setting the level through one object changes it for the other, as both refer to the same
    // module. Other tests use this module as well, so it is set back to Verbose below.
    first.logModule().verbosity.store(Warn);
    EXPECT_FALSE(second.isLogging(Info));
    EXPECT_TRUE(second.isLogging(Warn));
    first.logModule().verbosity.store(Verbose);
}

TEST_F(LoggedLines, StatementWritesOneFullLineWithTheObjectsFields) {
    Painter painter("Head0");
    int evaluated = 0;
    painter.paint(evaluated, Info);
    EXPECT_EQ(evaluated, 1);
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find("\t\tPainter\tHead0\tINFO\tLoggedTest.cpp:"), std::string::npos)
        << written[0];
    EXPECT_EQ(written[0].substr(written[0].find_last_of('\t') + 1), "painted 1 rectangles");
}

TEST_F(LoggedLines, LineCarriesTheCallingThreadsName) {
    const Painter painter;
    Thread::setCurrentName("UpdateEngine:0001");
    VX_LOG_AT(painter, Info) << "named";
    // A name left behind would fill the thread field that other tests expect to be empty.
    Thread::setCurrentName(nullptr);
    VX_LOG_AT(painter, Info) << "unnamed";
    const std::vector<std::string> written = lines();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NE(written[0].find("\tUpdateEngine:0001\tPainter\t"), std::string::npos) << written[0];
    EXPECT_NE(written[1].find("\t\tPainter\t"), std::string::npos) << written[1];
}

TEST_F(LoggedLines, SuppressedStatementBuildsNoText) {
    Painter painter;
    painter.logModule().verbosity.store(Error);
    int evaluated = 0;
    painter.paint(evaluated, Warn);
    painter.logModule().verbosity.store(Verbose);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(processLines->empty());
}

// If the macro expanded to a bare if, the else here would pair with that one, and the pass with
// false would do nothing and leave elseTaken false. The single line comes from the pass with true.
TEST_F(LoggedLines, StatementIsSafeInsideAnUnbracedIfElse) {
    Painter painter;
    bool elseTaken = false;
    for (const bool condition : {true, false}) {
        if (condition)
            VX_LOG_AT(painter, Info) << "taken";
        else
            elseTaken = true;
    }
    EXPECT_TRUE(elseTaken);
    EXPECT_EQ(processLines->size(), 1u);
}

TEST_F(LoggedLines, ModuleKeepsTheNameAsGivenWhileTheIdentityIsSanitised) {
    const Logged odd("Device Manager #1", "ctx");
    EXPECT_EQ(odd.getName(), "Device_Manager__1");
    EXPECT_EQ(odd.logModule().name, "Device Manager #1");
    VX_LOG_AT(odd, Error) << "gone";
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("\tDevice Manager #1\tctx\tERROR\t"), std::string::npos)
        << lines()[0];
}

// A virtual base is constructed first, by the most derived class, so the name is in place when the
// Logged constructor runs.
TEST_F(LoggedLines, BaseFormTakesTheNameADerivedClassGaveTheIdentity) {
    struct Named : virtual Identity, Logged {
        Named() : Identity("Transport", "T7", nullptr), Logged() {}
    };
    const Named named;
    EXPECT_EQ(named.logModule().name, "Transport");
    VX_LOG_AT(named, Info) << "x";
    EXPECT_NE(lines().at(0).find("\tTransport\tT7\tINFO\t"), std::string::npos) << lines()[0];
}

TEST_F(LoggedLines, BaseFormWithoutANameWarns) {
    const Logged unnamed;
    EXPECT_EQ(unnamed.logModule().name, "");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("\tWARN\t"), std::string::npos) << lines()[0];
}

// The test log system has no log directory, so own files land in the current folder. A module
// keeps its own file for as long as the process-wide log system lives, so each test's modules
// are new: with the names of an earlier run (--gtest_repeat) they would still write to that
// run's folder, which is gone.
class OwnLogFile : public LoggedLines {
protected:
    static std::string newModuleName(const std::string& name) {
        static int runs = 0;
        return name + std::to_string(++runs);
    }

    // The base SetUp has to be called explicitly, or lines of earlier tests would stay in the
    // vector.
    void SetUp() override {
        LoggedLines::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    // GoogleTest destroys the fixture after TearDown, so the process has left the folder before
    // folder_ removes it.
    void TearDown() override { std::filesystem::current_path(previous_); }

    test::TemporaryFolder folder_;
    std::filesystem::path previous_;
};

TEST_F(OwnLogFile, ModuleLinesGoOnlyToTheObjectsOwnFile) {
    const std::string name = newModuleName("FirmwareTraceLogger");
    const Logged trace(name, "", "FirmwareTrace", 204800);
    EXPECT_EQ(trace.logModule().verbosity.load(), Info);
    VX_LOG_AT(trace, Info) << "firmware says hello";
    VX_LOG_AT(trace, Debug) << "no longer taken";

    const std::vector<std::string> own = test::readLogFile(folder_.path() / "FirmwareTrace.log");
    // The file opens with an ALWAYS line, so the message is the second. Taking a file of its own
    // also set the module's verbosity to Info, which drops the Debug statement.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_NE(own[0].find("\t" + name + "\t"), std::string::npos) << own[0];
    EXPECT_NE(own[0].find("\tALWAYS\t"), std::string::npos) << own[0];
    EXPECT_EQ(own[1].substr(own[1].find_last_of('\t') + 1), "firmware says hello");
    // Only the set-up line, written before the module changed its outputs, reached the sink.
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("\tDEBUG\t"), std::string::npos) << lines()[0];
}

// The first object's file stays with the module: the name Other creates no file, and the second
// object's line lands in Twice.log behind the opening line.
TEST_F(OwnLogFile, SecondObjectOfTheModuleGetsNoSecondFile) {
    const std::string name = newModuleName("OwnFileTwice");
    const Logged first(name, "", "Twice");
    const Logged second(name, "", "Other");
    VX_LOG_AT(second, Info) << "from the second";
    EXPECT_EQ(folder_.fileNames(), std::vector<std::string>{"Twice.log"});
    const std::vector<std::string> own = test::readLogFile(folder_.path() / "Twice.log");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[1].substr(own[1].find_last_of('\t') + 1), "from the second");
}

// The answer compares each value with the one before, starting from the false given to the
// constructor. The first false is thus no change, the first true is one, and the repeated true is
// not.
TEST(LogOnConditionChanger, AnswersTrueOncePerChange) {
    LogOnConditionChanger changer(false);
    const bool sequence[] = {false, true, true, false, true};
    const bool answers[] = {false, true, false, true, true};
    for (std::size_t i = 0; i < std::size(sequence); ++i)
        EXPECT_EQ(changer.set(sequence[i]), answers[i]) << i;
    EXPECT_TRUE(changer.condition());
}

TEST_F(LoggedLines, LaterInitialiseKeepsTheFirstLogSystem) {
    const Painter painter;
    // The name and verbosity given here are dropped; the call returns the log system already
    // running.
    LogSystem& again = initialise("Other", Always, 7, "elsewhere", nullptr);
    EXPECT_EQ(&again, &LogSystem::instance());
    EXPECT_EQ(LogSystemTestAccess::applicationName(again), "LoggedTest");
    EXPECT_EQ(LogSystemTestAccess::defaultVerbosity(again), Verbose);
}

} // namespace
} // namespace vx::sys::Logger
