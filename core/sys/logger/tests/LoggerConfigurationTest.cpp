/*
 * Checks how stored settings turn into log outputs, verbosities, size limits and line keys. A test
 * puts entries into an in-memory store, keyed by path and a user flag, then has the fixture build
 * a LogSystem over it and compares module state, test-access values or the lines read back from a
 * temporary folder. The store is shared with the settings object that the system owns, so entries
 * can still be added after creation. What the system has already read or remembered stays as it
 * was, so tests reset system_ or create an instance of their own when they need a fresh reading.
 */
#include "core/sys/logger/LogSystem.h"
#include "core/sys/logger/LoggerSettings.h"
#include "core/sys/logger/tests/LogSystemTestAccess.h"
#include "core/sys/logger/tests/LogTestSupport.h"
#include "os/Paths.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vx::sys::Logger {

// Stays outside the unnamed namespace below: a type declared in there would be a different one,
// which no class in a header could name as its friend.
struct FileOutputTestAccess {
    static int lineType(const FileOutput& object) { return object.lineType_; }
};
namespace {

namespace fs = std::filesystem;
using test::readLogFile;
using test::TemporaryFolder;

// Settings held in memory: (path, user) -> snapshot, and keys that cannot be read.
class MemorySettings : public LoggerSettings {
public:
    struct Store {
        // The bool is true for the user's half and false for the machine's.
        std::map<std::pair<std::string, bool>, PersistValues> keys;
        // Holds the path alone, so a listed key fails for the machine and the user alike.
        std::set<std::string> unreadable;
    };
    explicit MemorySettings(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    std::optional<PersistValues> read(const std::string& path, bool user) override {
        if (store_->unreadable.count(path) != 0)
            return std::nullopt;
        const auto found = store_->keys.find({path, user});
        // An absent key is a successful read of an empty snapshot; nullopt is kept for keys that
        // cannot be read.
        return found == store_->keys.end() ? PersistValues{} : found->second;
    }

private:
    // Shared with the fixture, because the settings object itself is handed over to the LogSystem
    // as a unique_ptr.
    std::shared_ptr<Store> store_;
};

class LoggerConfiguration : public ::testing::Test {
protected:
    // Every test starts with a machine directory, so the main file lands in the temporary folder.
    // Tests that want no main file erase {"Logger", false} again.
    LoggerConfiguration() : store_(std::make_shared<MemorySettings::Store>()) {
        machineValue("Logger", "directory", folder_.path().string());
    }

    void machineValue(const std::string& key, const std::string& name, const std::string& text) {
        addEntry(key, false, name, {true, text});
    }
    void userValue(const std::string& key, const std::string& name, const std::string& text) {
        addEntry(key, true, name, {true, text});
    }
    // A subkey below `key`, so that the parent's snapshot shows it as a branch.
    void machineSubkey(const std::string& key, const std::string& name) {
        addEntry(key, false, name, {false, ""});
    }
    // The first entry creates the key's snapshot. In the entry, true marks a value with its text
    // and false marks a subkey.
    void addEntry(const std::string& key, bool user, const std::string& name,
                  const PersistValues::Entry& entry) {
        store_->keys[{key, user}].set(name, entry);
    }
    // An output definition "App\Logger\Outputs\<name>" writing to a file of the temp folder.
    std::string defineFileOutput(const std::string& name, const std::string& fileName) {
        const std::string key = "App\\Logger\\Outputs\\" + name;
        // Modules without a list of their own find the defined outputs through these branches.
        // getOutput() needs only the name, so tests that call it directly can leave the branch
        // out.
        machineSubkey("App\\Logger\\Outputs", name);
        const std::string path = (folder_.path() / fileName).string();
        machineValue(key, "filename", path);
        machineValue(key, "Mode", "Append");
        // Type 1 writes tab-separated fields, which texts() relies on; type 0 writes the short
        // form "[Module] text".
        machineValue(key, "line type", "1");
        return path;
    }

    // Builds the system on the first call, or the first after a reset. Flags passed while one
    // exists have no effect, so a test that needs flags must pass them in its first call.
    LogSystem& system(std::uint32_t flags = 0) {
        if (!system_)
            system_ = LogSystem::create("App", Info, flags, std::string(), nullptr,
                                        std::make_unique<MemorySettings>(store_));
        return *system_;
    }
    std::vector<std::string> texts(const std::string& fileName) {
        std::vector<std::string> result;
        // Keeps what follows the last tab, so the message itself must hold no tab. A line without
        // one is kept whole, since npos + 1 is 0.
        for (const std::string& line : readLogFile(folder_.path() / fileName))
            result.push_back(line.substr(line.find_last_of('\t') + 1));
        return result;
    }
    // Writes each level's own name as the message, so the texts of a file show directly which
    // levels got through: Error, Info and Debug against a limit of Info leave "ERROR" and "INFO".
    void writeLevels(const std::string& module, std::initializer_list<int> levels) {
        Module& target = system().findOrCreateModule(module);
        for (int level : levels)
            system().write(target, level, "Config.cpp", 1, "", std::string(levelName(level)));
    }

    // Members are destroyed in reverse order: system_ goes first and lets go of its open files
    // before folder_ goes.
    TemporaryFolder folder_;
    std::shared_ptr<MemorySettings::Store> store_;
    std::unique_ptr<LogSystem> system_;
};

TEST_F(LoggerConfiguration, WithoutSettingsEveryModuleWritesInfoToTheMainFile) {
    Module& module = system().findOrCreateModule("Anything");
    // The file name is the name given to create() plus ".log", in the configured directory.
    EXPECT_EQ(LogSystemTestAccess::mainLogPath(system()), (folder_.path() / "App.log").string());
    EXPECT_EQ(module.verbosity.load(), Info);
    ASSERT_EQ(module.outputs.size(), 1u);
    EXPECT_EQ(module.outputs[0].verbosity, Info);
    writeLevels("Anything", {Error, Info, Debug});
    EXPECT_EQ(texts("App.log"), (std::vector<std::string>{"ERROR", "INFO"}));
}

TEST_F(LoggerConfiguration, DebugDirectoryFlagWritesAHeaderLineFirst) {
    // This call creates the system with the flag; writeLevels() then calls system() with 0 and
    // gets the same object.
    system(UseDebugDirectory);
    writeLevels("Later", {Info});
    const std::vector<std::string> lines = readLogFile(folder_.path() / "App.log");
    // The header and the one message. The header comes first although no module had been asked for
    // when the system was created.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_search(
        lines[0], std::regex(R"(^\d\d:\d\d:\d\d\.\d{3}\t\tApp\t[0-9A-F]{16}\tALWAYS\t)")))
        << lines[0];
    // The day may be padded with a blank, so both " 7" and "17" match.
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(log started \w{3} \w{3} [ \d]\d )")))
        << lines[0];
}

// An elevated installer names a folder that only the administrators reach: its log goes there,
// never to the debug directory, unless the machine's settings name a directory.
TEST_F(LoggerConfiguration, APreferredDirectoryTakesTheDebugDirectorysPlace) {
    TemporaryFolder preferred;
    // logDirectory() returns its folder with a final separator. The second case passes this form
    // in, to show that no second separator is added.
    const std::string own = preferred.path().string() + os::pathSeparator();
    struct Case {
        bool machineDirectory;
        std::string preferred;
        std::string directory;
    };
    const Case cases[] = {
        {false, preferred.path().string(), own},
        {false, own, own},
        {true, preferred.path().string(), folder_.path().string() + os::pathSeparator()},
        // Not the debug directory in its place: no file at all.
        {false, (preferred.path() / "missing").string(), ""},
    };
    for (const Case& item : cases) {
        // Removes the directory set by the constructor, which would otherwise win over the
        // preferred one in every case.
        store_->keys.erase({"Logger", false});
        if (item.machineDirectory)
            machineValue("Logger", "directory", folder_.path().string());
        // Created directly, because system() passes no preferred directory and keeps one instance
        // for the whole test.
        const auto log = LogSystem::create("App", Info, UseDebugDirectory, item.preferred, nullptr,
                                           std::make_unique<MemorySettings>(store_));
        EXPECT_EQ(log->logDirectory(), item.directory) << item.preferred;
        EXPECT_EQ(LogSystemTestAccess::mainLogPath(*log),
                  item.directory.empty() ? "" : item.directory + "App.log")
            << item.preferred;
    }
}

TEST_F(LoggerConfiguration, MainFileSettings) {
    struct Case {
        const char* fileSize; // nullptr: absent
        std::uint64_t maximum;
    };
    // Results stay between 1048576 (1 MiB) and 104857600 (100 MiB): "5" ends at the lower number,
    // "200000000" at the upper, and 5000000 is kept. Text without a number gives 1048576 too. Only
    // leading digits count, so "2097152 bytes" is 2097152.
    const Case cases[] = {
        {nullptr, 1048576},       {"5", 1048576},
        {"200000000", 104857600}, {"abc", 1048576},
        {"5000000", 5000000},     {"99999999999", 104857600},
        {"-3", 1048576},          {"2097152 bytes", 2097152},
    };
    for (const Case& c : cases) {
        // Erasing the whole key keeps a case's "filesize" from reaching the next one, "absent"
        // included. The directory goes with it and has to be put back.
        store_->keys.erase({"Logger", false});
        machineValue("Logger", "directory", folder_.path().string());
        if (c.fileSize != nullptr)
            machineValue("Logger", "filesize", c.fileSize);
        const auto log = LogSystem::create("App", Info, 0, std::string(), nullptr,
                                           std::make_unique<MemorySettings>(store_));
        EXPECT_EQ(LogSystemTestAccess::mainFileMaximumSize(*log), c.maximum)
            << (c.fileSize ? c.fileSize : "absent");
    }
}

TEST_F(LoggerConfiguration, MainFileVerbosityComesFromVerbosityThenThreshold) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        int verbosity;
    };
    // Level names match in any letter case. The threshold is a fallback: with "Warn" and a
    // threshold of "ERROR", the result is Warn.
    const Case cases[] = {
        {{}, Info},
        {{{"verbosity", "debug"}}, Debug},
        {{{"verbosity threshold", "ERROR"}}, Error},
        {{{"verbosity", "Warn"}, {"verbosity threshold", "ERROR"}}, Warn},
        {{{"verbosity", "4"}}, Info}, // a number leaves it as it was
        {{{"verbosity", ""}, {"verbosity threshold", "ERROR"}}, Info},
    };
    for (const Case& c : cases) {
        // Without this, a "verbosity" from an earlier case would hide the threshold of a later
        // one.
        store_->keys.erase({"Logger", false});
        machineValue("Logger", "directory", folder_.path().string());
        for (const auto& [name, text] : c.values)
            machineValue("Logger", name, text);
        const auto log = LogSystem::create("App", Info, 0, std::string(), nullptr,
                                           std::make_unique<MemorySettings>(store_));
        EXPECT_EQ(LogSystemTestAccess::mainFileVerbosity(*log), c.verbosity) << c.values.size();
    }
}

TEST_F(LoggerConfiguration, DirectoryComesFromTheMachineOnlyAndGetsAFinalSeparator) {
    TemporaryFolder userFolder;
    // Both values sit in the same user snapshot, yet they are treated differently: the directory
    // is passed over in favour of the machine's, while the verbosity is used.
    userValue("Logger", "directory", userFolder.path().string());
    userValue("Logger", "verbosity", "ERROR");
    EXPECT_EQ(system().logDirectory(), (folder_.path() / "").string());
    // The user's snapshot has entries, so its verbosity counts.
    EXPECT_EQ(LogSystemTestAccess::mainFileVerbosity(system()), Error);
}

TEST_F(LoggerConfiguration, NoDirectoryAndNoDebugDirectoryFlagMeansNoMainFile) {
    store_->keys.clear();
    Module& module = system().findOrCreateModule("M");
    EXPECT_EQ(LogSystemTestAccess::mainLogPath(system()), "");
    EXPECT_TRUE(module.outputs.empty());
    // With neither outputs nor settings, the level passed to create() remains.
    EXPECT_EQ(module.verbosity.load(), Info);
}

TEST_F(LoggerConfiguration, ModuleValueRaisesItsVerbosityButNotTheMainFiles) {
    machineSubkey("App\\Logger", "Modules");
    machineValue("App\\Logger\\Modules", "UpdateEngine", "debug");
    Module& module = system().findOrCreateModule("UpdateEngine");
    EXPECT_EQ(module.verbosity.load(), Debug);
    EXPECT_EQ(system().findOrCreateModule("Other").verbosity.load(), Info);
    // The module lets Debug through, but its entry for the main file still stops at Info, so only
    // the first line is written.
    writeLevels("UpdateEngine", {Info, Debug});
    EXPECT_EQ(texts("App.log"), std::vector<std::string>{"INFO"});
}

TEST_F(LoggerConfiguration, ModulesVerbosityAppliesToEveryModule) {
    machineValue("App\\Logger\\Modules", "verbosity", "ERROR");
    // A module's verbosity is the highest of its own value and those of its outputs. ERROR alone
    // would be lower, but the main file still wants Info.
    EXPECT_EQ(system().findOrCreateModule("A").verbosity.load(), Info); // the main file's 4
    EXPECT_EQ(system().findOrCreateModule("A").outputs.size(), 1u);
    store_->keys.erase({"Logger", false});
    // Module "A" and the main file were set up from the old settings, so only a new system sees
    // the erased key.
    system_.reset();
    EXPECT_EQ(system().findOrCreateModule("A").verbosity.load(), Error); // no main file now
}

TEST_F(LoggerConfiguration, ModuleSubkeyValuesNameOutputsWithTheirVerbosity) {
    const std::string tracePath = defineFileOutput("Trace", "trace.log");
    machineSubkey("App\\Logger\\Modules", "Painter");
    machineValue("App\\Logger\\Modules\\Painter", "Trace", "VERBOSE");
    machineValue("App\\Logger\\Modules\\Painter", "verbosity", "ERROR");
    Module& module = system().findOrCreateModule("Painter");
    // The highest of three values: ERROR for the module, VERBOSE for "Trace" and Info for the main
    // file.
    EXPECT_EQ(module.verbosity.load(), Verbose);
    // "Trace" and the main file, which is added to the outputs a module lists.
    ASSERT_EQ(module.outputs.size(), 2u); // "verbosity" is no output
    writeLevels("Painter", {Error, Info, Verbose});
    EXPECT_EQ(texts("trace.log"), (std::vector<std::string>{"ERROR", "INFO", "VERBOSE"}));
    EXPECT_EQ(texts("App.log"), (std::vector<std::string>{"ERROR", "INFO"}));
}

TEST_F(LoggerConfiguration, EachOutputTakesOnlyTheLevelsUpToItsOwnVerbosity) {
    defineFileOutput("Coarse", "coarse.log");
    defineFileOutput("Fine", "fine.log");
    // Leaves the module with just the two listed outputs, so the counts and levels below come from
    // them alone.
    store_->keys.erase({"Logger", false}); // no main file
    machineSubkey("App\\Logger\\Modules", "Engine");
    machineSubkey("App\\Logger\\Modules\\Engine", "Outputs");
    machineValue("App\\Logger\\Modules\\Engine\\Outputs", "Coarse", "INFO");
    machineValue("App\\Logger\\Modules\\Engine\\Outputs", "Fine", "VERBOSE");
    // With an "Outputs" subkey, other entries of the module subkey are no outputs.
    machineValue("App\\Logger\\Modules\\Engine", "Stray", "VERBOSE");
    Module& module = system().findOrCreateModule("Engine");
    EXPECT_EQ(module.verbosity.load(), Verbose);
    EXPECT_EQ(module.outputs.size(), 2u);
    // Both messages pass the module's Verbose limit; the second is then held back by "Coarse",
    // whose own limit is Info.
    writeLevels("Engine", {Info, Verbose});
    EXPECT_EQ(texts("coarse.log"), std::vector<std::string>{"INFO"});
    EXPECT_EQ(texts("fine.log"), (std::vector<std::string>{"INFO", "VERBOSE"}));
}

TEST_F(LoggerConfiguration, DefaultSubkeyServesModulesWithoutTheirOwn) {
    defineFileOutput("Shared", "shared.log");
    machineSubkey("App\\Logger\\Modules", "default");
    machineValue("App\\Logger\\Modules\\default", "Shared", "DEBUG");
    // The empty subkey is enough to keep "default" from applying to this module.
    machineSubkey("App\\Logger\\Modules", "Own");
    Module& first = system().findOrCreateModule("First");
    Module& second = system().findOrCreateModule("Second");
    Module& own = system().findOrCreateModule("Own");
    EXPECT_EQ(first.verbosity.load(), Debug);
    // "Shared" from the default list, and the main file.
    ASSERT_EQ(first.outputs.size(), 2u);
    // Outputs of one name are one object, shared by every module that names it.
    EXPECT_EQ(first.outputs[0].output, second.outputs[0].output);
    // An own subkey without entries lists no outputs: the defined outputs apply.
    ASSERT_EQ(own.outputs.size(), 2u);
    EXPECT_EQ(own.outputs[0].output, first.outputs[0].output);
    // The DEBUG given to "Shared" belongs to the default list. Reached through its definition
    // instead, the output gets Info.
    EXPECT_EQ(own.outputs[0].verbosity, Info);
}

TEST_F(LoggerConfiguration, ModulesWithoutListsGetEveryDefinedOutput) {
    defineFileOutput("A", "a.log");
    defineFileOutput("B", "b.log");
    machineSubkey("App\\Logger\\Outputs", "Broken"); // no "filename": no output
    Module& module = system().findOrCreateModule("M");
    // "A", "B" and the main file; "Broken" is passed over without stopping the others.
    ASSERT_EQ(module.outputs.size(), 3u);
    writeLevels("M", {Info});
    EXPECT_EQ(texts("a.log"), std::vector<std::string>{"INFO"});
    EXPECT_EQ(texts("b.log"), std::vector<std::string>{"INFO"});
    EXPECT_EQ(system().getOutput("Broken"), nullptr);
}

TEST_F(LoggerConfiguration, UnreadableModulesKeyStillGivesTheMainFile) {
    machineValue("App\\Logger\\Modules", "M", "VERBOSE");
    // The VERBOSE set above can no longer be read, so the module falls back to Info and to the
    // main file alone.
    store_->unreadable.insert("App\\Logger\\Modules");
    Module& module = system().findOrCreateModule("M");
    EXPECT_EQ(module.verbosity.load(), Info);
    ASSERT_EQ(module.outputs.size(), 1u);
}

TEST_F(LoggerConfiguration, UserSnapshotWinsOnlyWhenItHasEntries) {
    machineValue("App\\Logger\\Modules", "M", "ERROR");
    machineValue("App\\Logger\\Modules", "N", "ERROR");
    userValue("App\\Logger\\Modules", "M", "VERBOSE");
    // Verbose lies above the main file's Info, so this result can come only from the user's entry.
    EXPECT_EQ(system().findOrCreateModule("M").verbosity.load(), Verbose);
    // The user's snapshot of the key has entries, so the machine's "N" is not seen at all.
    EXPECT_EQ(system().findOrCreateModule("N").verbosity.load(), Info);
}

TEST_F(LoggerConfiguration, OutputFileNameComesFromTheMachineOnly) {
    const std::string path = defineFileOutput("Out", "machine.log");
    // The user's snapshot has entries and would win for other values; the file name still comes
    // from the machine.
    userValue("App\\Logger\\Outputs\\Out", "filename", (folder_.path() / "user.log").string());
    userValue("App\\Logger\\Outputs\\Out", "Mode", "Append");
    Output* output = system().getOutput("Out");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(dynamic_cast<FileOutput*>(output)->fileName(), path);

    userValue("App\\Logger\\Outputs\\UserOnly", "filename", "/tmp/elsewhere.log");
    // A user's definition cannot create an output by itself, because the machine gives no file
    // name for it.
    EXPECT_EQ(system().getOutput("UserOnly"), nullptr);
}

TEST_F(LoggerConfiguration, OutputDefinitionValues) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> values;
        int mode;
        int lineType;
        std::uint64_t maximumSize;
        std::uint8_t maximumFileCount;
    };
    // A known "Mode" decides, and "decorated filename" counts only without one: "sideways" with
    // "True" gives Decorate, "new" with "t" gives New. The file count is held in 8 bits, so "258"
    // becomes 258 - 256 = 2, and a size of "-1" becomes the largest 64-bit number. Sizes have no
    // lower limit here, unlike the main file's: 1000 stays 1000.
    const Case cases[] = {
        {{}, FileMode::New, 0, 65536, 0},
        {{{"Mode", "APPEND"}}, FileMode::Append, 0, 65536, 0},
        {{{"Mode", "Decorate"}, {"maxFileCount", "258"}}, FileMode::Decorate, 0, 65536, 2},
        {{{"decorated filename", "yes"}}, FileMode::Decorate, 0, 65536, 0},
        {{{"decorated filename", "no"}}, FileMode::New, 0, 65536, 0},
        {{{"Mode", "sideways"}, {"decorated filename", "True"}}, FileMode::Decorate, 0, 65536, 0},
        {{{"Mode", "new"}, {"decorated filename", "t"}}, FileMode::New, 0, 65536, 0},
        {{{"line type", "1"}, {"max size", "0"}}, FileMode::New, 1, 0, 0},
        {{{"line type", "x"}, {"max size", "-1"}}, FileMode::New, 0, ~std::uint64_t{0}, 0},
        {{{"max size", "1000"}}, FileMode::New, 0, 1000, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case needs a new name, since the system remembers an output by name and would
        // return the first case's object again.
        const std::string name = "Out" + std::to_string(index++);
        const std::string key = "App\\Logger\\Outputs\\" + name;
        machineValue(key, "filename", (folder_.path() / (name + ".log")).string());
        for (const auto& [value, text] : c.values)
            machineValue(key, value, text);
        const auto* output = dynamic_cast<FileOutput*>(system().getOutput(name));
        ASSERT_NE(output, nullptr) << name;
        EXPECT_EQ(output->mode(), c.mode) << name;
        EXPECT_EQ(FileOutputTestAccess::lineType(*output), c.lineType) << name;
        EXPECT_EQ(output->maximumSize(), c.maximumSize) << name;
        EXPECT_EQ(output->maximumFileCount(), c.maximumFileCount) << name;
    }
}

TEST_F(LoggerConfiguration, StandardStreamsAndTheDebuggerAreChosenByName) {
    // Here the output's own name selects the stream and the file name "x" is not used; for
    // "Console" below, the file name selects it.
    machineValue("App\\Logger\\Outputs\\stderr", "filename", "x");
    machineValue("App\\Logger\\Outputs\\Console", "filename", "stdout");
    machineValue("App\\Logger\\Outputs\\Debug1", "filename", "debug");
    machineValue("App\\Logger\\Outputs\\Debug2", "filename", "debug");
    machineValue("App\\Logger\\Outputs\\Debug2", "line type", "1");
    machineValue("App\\Logger\\Outputs\\Upper", "filename", "STDERR");
    Output* error = system().getOutput("stderr");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(dynamic_cast<FileOutput*>(error), nullptr);
    EXPECT_NE(system().getOutput("Console"), error);
    // There is one debugger output, shared by the definitions that name it, even when their line
    // types differ.
    EXPECT_EQ(system().getOutput("Debug1"), system().getOutput("Debug2"));
    // Case matters: this is a file called "STDERR".
    EXPECT_NE(dynamic_cast<FileOutput*>(system().getOutput("Upper")), nullptr);
    // The output holds the file open, and Windows removes no open file.
    system_.reset();
    // The name has no folder, so the file was made in the current directory, outside the temporary
    // folder.
    fs::remove("STDERR");
}

TEST_F(LoggerConfiguration, DebuggerKeepsTheLineTypeOfItsFirstDefinition) {
    if (const std::string reason = os::testing::debugOutputUncapturedReason(); !reason.empty())
        GTEST_SKIP() << reason;
    machineValue("App\\Logger\\Outputs\\Short", "filename", "debug");
    machineValue("App\\Logger\\Outputs\\Full", "filename", "debug");
    machineValue("App\\Logger\\Outputs\\Full", "line type", "1");
    // Without a main file, the message goes to the debugger output alone.
    store_->keys.erase({"Logger", false});
    machineSubkey("App\\Logger\\Modules", "M");
    machineValue("App\\Logger\\Modules\\M", "Full", "INFO");
    machineValue("App\\Logger\\Outputs\\Short", "line type", "0");
    // Asking for "Short" first creates the debugger output with line type 0. "Full" then gets the
    // same object when the module is set up, and its line type 1 changes nothing.
    ASSERT_NE(system().getOutput("Short"), nullptr);
    ::testing::internal::CaptureStderr();
    writeLevels("M", {Info});
    const std::string captured = ::testing::internal::GetCapturedStderr();
    // The captured text is enciphered as in the files. Once deciphered it has the short layout,
    // although the module named "Full".
    EXPECT_EQ(test::decipherLines({captured}), std::vector<std::string>{"[M] INFO"});
}

TEST_F(LoggerConfiguration, NamedOutputOnTheMainFileTakesItOver) {
    for (const char* mode : {"Append", "New"}) {
        // Drops the previous round's system, whose outputs and modules were built for the other
        // mode.
        system_.reset();
        const std::string main = (folder_.path() / "App.log").string();
        machineSubkey("App\\Logger\\Outputs", "Main");
        machineValue("App\\Logger\\Outputs\\Main", "filename", main);
        machineValue("App\\Logger\\Outputs\\Main", "Mode", mode);
        machineSubkey("App\\Logger\\Modules", "First");
        machineValue("App\\Logger\\Modules\\First", "Main", "INFO");
        // Naming the output empties the main path before the module would get the main file.
        Module& first = system().findOrCreateModule("First");
        EXPECT_EQ(LogSystemTestAccess::mainLogPath(system()), "") << mode;
        // One output, not two: with the main path empty, the file is not added a second time
        // beside "Main".
        ASSERT_EQ(first.outputs.size(), 1u) << mode;
        const auto* named = dynamic_cast<FileOutput*>(first.outputs[0].output);
        ASSERT_NE(named, nullptr) << mode;
        EXPECT_EQ(named->fileName(), main);
        EXPECT_EQ(named->mode(), mode[0] == 'A' ? FileMode::Append : FileMode::New);
        // Has no subkey of its own, so it gets the defined outputs, here just "Main", and shares
        // the object with "First".
        Module& later = system().findOrCreateModule("Later");
        ASSERT_EQ(later.outputs.size(), 1u) << mode;
        EXPECT_EQ(later.outputs[0].output, named) << mode;
    }
}

TEST_F(LoggerConfiguration, DecoratedNamedOutputLeavesTheMainFileAlone) {
    machineValue("App\\Logger\\Outputs\\Main", "filename", (folder_.path() / "App.log").string());
    machineValue("App\\Logger\\Outputs\\Main", "Mode", "Decorate");
    // Called for its effect on the main path; the same definition with Append or New would empty
    // it.
    system().getOutput("Main");
    EXPECT_EQ(LogSystemTestAccess::mainLogPath(system()), (folder_.path() / "App.log").string());
}

TEST_F(LoggerConfiguration, OutputNamesAreRememberedAlsoWhenThereIsNone) {
    EXPECT_EQ(system().getOutput("Late"), nullptr);
    defineFileOutput("Late", "late.log");
    // The first answer, null, was remembered, so a definition added later is not seen by this
    // system.
    EXPECT_EQ(system().getOutput("Late"), nullptr);
}

TEST_F(LoggerConfiguration, LineKeyIsAMachineSettingWithTheBuiltInDefault) {
    const std::string machineKey = "00112233445566778899AABBCCDDEEFF";
    struct Case {
        const char* machine;
        const char* user;
        LineKey expected;
    };
    // A user's key changes nothing, with or without a machine key, and a machine text that is no
    // key gives the built-in one.
    const Case cases[] = {
        {nullptr, nullptr, builtInLineKey()},
        {machineKey.c_str(), nullptr, *parseLineKey(machineKey)},
        {machineKey.c_str(), "FFEEDDCCBBAA99887766554433221100", *parseLineKey(machineKey)},
        {nullptr, "FFEEDDCCBBAA99887766554433221100", builtInLineKey()},
        {"not a key", nullptr, builtInLineKey()},
    };
    int index = 0;
    for (const Case& c : cases) {
        store_->keys.clear();
        machineValue("Logger", "directory", folder_.path().string());
        if (c.machine != nullptr)
            machineValue("Logger", "lineKey", c.machine);
        if (c.user != nullptr)
            userValue("Logger", "lineKey", c.user);
        // A file for each case: the output appends, so a shared file would mix lines written under
        // different keys.
        const std::string fileName = "keyed" + std::to_string(index++) + ".log";
        const std::string path = defineFileOutput("K", fileName);
        // Comes after the settings are in place, so that the next system() call reads this case's
        // key.
        system_.reset();
        system().write(system().findOrCreateModule("Keyed"), Info, "K.cpp", 1, "", "keyed");
        // Reads with the key the case expects, so a line written under another one would not come
        // back as "keyed".
        const std::vector<std::string> lines = readLogFile(path, c.expected);
        ASSERT_EQ(lines.size(), 1u) << fileName;
        EXPECT_EQ(lines[0].substr(lines[0].find_last_of('\t') + 1), "keyed") << fileName;
    }
}

} // namespace
} // namespace vx::sys::Logger
