// The log system over the registry's settings tree, in a registry of its own.
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/LoggerSettings.h"
#include "core/sys/logger/tests/LogSystemTestAccess.h"
#include "core/sys/logger/tests/LogTestSupport.h"
#include "core/sys/settings/PersistTree.h"

#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys::Logger {
namespace {

// Collects the values into one snapshot and writes it in a single call; the flags choose the
// machine's or the user's half.
void writeValues(const std::string& key, PersistFlags flags,
                 std::initializer_list<std::pair<const char*, std::string>> values) {
    PersistValues snapshot;
    for (const auto& [name, text] : values)
        snapshot.setText(name, text);
    PersistTree(key).write(snapshot, flags);
}

class RegistrySettings : public ::testing::Test {
protected:
    // Skipping here, not in a constructor, keeps the test body from running.
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }
    // Each call gives a new system, so a test writes its registry values before calling it.
    std::unique_ptr<LogSystem> create() {
        return LogSystem::create("App", Info, 0, std::string(), nullptr,
                                 std::make_unique<PersistLoggerSettings>());
    }

    // Declared first and so destroyed last: the registry outlives the folder and the systems that
    // the tests create.
    os::testing::ScopedSystemRoot root_;
    test::TemporaryFolder folder_;
};

TEST_F(RegistrySettings, ReadsTheLoggerKeysOfMachineAndUser) {
    test::TemporaryFolder userFolder;
    writeValues("Logger", PersistMachine,
                {{"directory", folder_.path().string()}, {"filesize", "3000000"}});
    writeValues("Logger", PersistUser, {{"directory", userFolder.path().string()}});
    writeValues("App\\Logger\\Modules", PersistMachine, {{"Engine", "VERBOSE"}});
    writeValues("App\\Logger\\Outputs\\Trace", PersistMachine,
                {{"filename", (folder_.path() / "trace.log").string()}, {"Mode", "Append"}});

    const std::unique_ptr<LogSystem> log = create();
    // The machine's folder, although the user's snapshot names one too.
    EXPECT_EQ(log->logDirectory(), (folder_.path() / "").string());
    // The user's snapshot of "Logger" has an entry, so the machine's "filesize" is not seen.
    EXPECT_EQ(LogSystemTestAccess::mainFileMaximumSize(*log), 1048576u);
    Module& engine = log->findOrCreateModule("Engine");
    EXPECT_EQ(engine.verbosity.load(), Verbose);
    // "Trace" and the main file. "Engine" has a value but no subkey, so the defined outputs apply.
    ASSERT_EQ(engine.outputs.size(), 2u);
    // Reaches the trace because the module's VERBOSE also serves as the limit of an output that
    // has none listed.
    log->write(engine, Verbose, "E.cpp", 1, "", "to the trace");
    const std::vector<std::string> trace = test::readLogFile(folder_.path() / "trace.log");
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0], "[Engine] to the trace"); // "line type" 0: the short layout
}

TEST_F(RegistrySettings, EmptyRegistryGivesTheDefaults) {
    const std::unique_ptr<LogSystem> log = create();
    EXPECT_EQ(LogSystemTestAccess::mainLogPath(*log), "");
    // The main file's verbosity keeps the level given to create(), even with no file to write to.
    EXPECT_EQ(LogSystemTestAccess::mainFileVerbosity(*log), Info);
    EXPECT_EQ(log->findOrCreateModule("Any").verbosity.load(), Info);
}

} // namespace
} // namespace vx::sys::Logger
