/*
 * Builds the surroundings of the engine tests before the first one runs: a folder that holds the
 * modelled registry and the debug directory, and a log system that writes into memory. The sink
 * keeps lines as the log system hands them over, enciphered, and they are deciphered only when a
 * test asks for them. The settings helpers each open a group's key, change one value and close the
 * key again. Captured lines are guarded by a mutex, because engine threads log while tests read.
 */
#include "core/sys/tests/engines/EngineTestSupport.h"

#include "core/sys/logger/Levels.h"
#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/LineSink.h"
#include "core/sys/logger/LogSystem.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>

namespace vx::sys::test {

namespace {

namespace reg = os::registry;

struct Captured {
    std::mutex lock;
    std::vector<std::string> lines;
};

// A local static is built on first use, so the sink can write whatever the order in which the
// program's other statics are set up.
Captured& captured() {
    static Captured instance;
    return instance;
}

class Sink : public Logger::LineSink {
public:
    void write(const std::string& line) override {
        std::lock_guard guard(captured().lock);
        captured().lines.push_back(line);
    }
};

std::string& rootFolder() {
    static std::string folder;
    return folder;
}

// Where the framework runs a death test's statement in a new run of the program (Windows), that
// run takes the folder of the run that started it, named in its environment.
constexpr const char* inheritedRootVariable = "VX_ENGINE_TESTS_ROOT";

// A process that finds the variable set joins the folder it names; otherwise it creates one,
// becomes its owner and sets the variable for its children. Only the owner deletes the folder, so
// a child that ends cannot remove it under its parent.
class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::filesystem::path folder;
        if (const char* inherited = std::getenv(inheritedRootVariable)) {
            folder = inherited;
        } else {
            std::random_device random;
            folder =
                std::filesystem::temp_directory_path() / ("vx-engines-" + std::to_string(random()));
            std::filesystem::create_directories(folder);
            owner_ = true;
            // putenv keeps the pointer it is given and does not copy the text, so the string has
            // to live as long as the environment uses it.
            static std::string assignment;
            assignment = std::string(inheritedRootVariable) + "=" + folder.string();
            ::putenv(assignment.data());
        }
        rootFolder() = folder.string();
        // Has to come before the settings below, which are written to the registry under this
        // root.
        os::testing::setSystemRoot(rootFolder());
        // Assertions the tests provoke are logged, never dumped or shown; the dumps the tests
        // write go to the debug directory inside the same folder.
        setMachineValue("VextrelManager", "AssertBehaviour", "1");
        const auto dumps = folder / "debug";
        std::filesystem::create_directories(dumps);
        // Appending an empty path adds a trailing separator, so file names can be joined directly
        // to the directory's text.
        setMachineValue("Core", "DebugLocation", (dumps / "").string());
        Logger::initialise("EngineTests", Logger::Verbose, 0, std::string(),
                           std::make_unique<Sink>());
    }
    void TearDown() override {
        os::testing::setSystemRoot("");
        if (!owner_)
            return;
        // The overload with an error code does not throw, so a file that cannot be deleted does
        // not fail the run.
        std::error_code ignored;
        std::filesystem::remove_all(rootFolder(), ignored);
    }

private:
    bool owner_ = false;
};

// Registered while statics are initialised, hence before the tests start. The framework takes
// ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// The caller owns the key and must close it. A failure is only recorded, so the caller still goes
// on with whatever key it got.
reg::Key groupKey(const std::string& group) {
    reg::Key key = nullptr;
    const std::uint32_t result =
        reg::createKey(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group,
                       reg::KeyAllAccess, false, key);
    EXPECT_EQ(result, 0u);
    return key;
}

} // namespace

// Each line comes back as level, module and message, joined by tabs. Lines that do not decipher,
// or that have fewer than seven fields, are left out.
std::vector<std::string> loggedLines() {
    std::vector<std::string> enciphered;
    {
        // Only the copy is made under the lock, so threads that log are not held up by the
        // deciphering.
        std::lock_guard guard(captured().lock);
        enciphered = captured().lines;
    }
    Logger::LineCipher cipher(Logger::builtInLineKey());
    std::vector<std::string> plain;
    for (std::string line : enciphered) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::string text;
        if (!cipher.decipher(line, text))
            continue;
        // Full layout: time, thread, module, context, level, file:line, message.
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Takes the fields that end in a tab; the rest of the text is added after the loop. A tab
        // inside a message splits it, and only its first part is returned.
        for (std::size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(text.substr(start, tab - start));
        fields.push_back(text.substr(start));
        if (fields.size() >= 7)
            plain.push_back(fields[4] + "\t" + fields[2] + "\t" + fields[6]);
    }
    return plain;
}

void clearLines() {
    std::lock_guard guard(captured().lock);
    captured().lines.clear();
}

// The tab is part of the comparison, so a level matches whole and not as the start of a longer
// one. The text is searched in the entire line, so a module name can match too.
std::vector<std::string> linesWith(const std::string& level, const std::string& text) {
    std::vector<std::string> found;
    for (const std::string& line : loggedLines()) {
        if (line.compare(0, level.size() + 1, level + "\t") == 0 &&
            line.find(text) != std::string::npos)
            found.push_back(line);
    }
    return found;
}

void setMachineValue(const std::string& group, const std::string& name, const std::string& text) {
    const reg::Key key = groupKey(group);
    EXPECT_EQ(
        reg::setValue(key, name, reg::RegSz, text.data(), static_cast<std::uint32_t>(text.size())),
        0u);
    reg::closeKey(key);
}

void setMachineNumber(const std::string& group, const std::string& name, std::uint32_t value) {
    const reg::Key key = groupKey(group);
    EXPECT_EQ(reg::setValue(key, name, reg::RegDword, &value, sizeof(value)), 0u);
    reg::closeKey(key);
}

void removeMachineValue(const std::string& group, const std::string& name) {
    const reg::Key key = groupKey(group);
    // The result is ignored: removing a value that is not there is no failure.
    reg::deleteValue(key, name);
    reg::closeKey(key);
}

const std::string& systemRootFolder() {
    return rootFolder();
}

} // namespace vx::sys::test
