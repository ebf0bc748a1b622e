/*
 * Checks how the debug directory is chosen and how files are found by pattern. The tests write a
 * "DebugLocation" setting or leave it out, then compare debugDirectory with the folder expected.
 * Together they show the order of choice: the temporary folder if the caller prefers it, then a
 * configured folder that exists, then the executable's folder, and the temporary folder again when
 * the executable's path can't be had.
 */
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/tests/LogTestSupport.h"
#include "core/sys/settings/PersistTree.h"

#include "os/Paths.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vx::sys {
namespace {

class DebugDirectory : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test's body from running, so no test writes settings where
    // the test support is unavailable.
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }
    void setLocation(PersistFlags flags, const std::string& location) {
        PersistValues values;
        values.setText("DebugLocation", location);
        PersistTree("Core").write(values, flags);
    }

    os::testing::ScopedSystemRoot root_;
    Logger::test::TemporaryFolder folder_;
};

TEST_F(DebugDirectory, ExecutableFolderServesWithoutADebugLocation) {
    EXPECT_EQ(debugLocationOption(), "");
    const std::string directory = debugDirectory(false);
    EXPECT_EQ(directory, executableDirectory());
    EXPECT_EQ(directory.back(), os::pathSeparator());
    EXPECT_EQ(executablePath(), directory + os::fileNameOf(executablePath()));
    EXPECT_EQ(executableName(), "core_sys_logger_tests");
}

TEST_F(DebugDirectory, AnExecutableWithoutANameIsASystemError) {
    ASSERT_TRUE(os::testing::failExecutablePath(true));
    // Gives 0 both when nothing is thrown and when the error's code is not 1, so the expected 2
    // confirms the exception, its code and its system error together.
    const auto systemErrorOf = [](const auto& call) -> std::uint64_t {
        try {
            call();
        } catch (const SystemError& error) {
            return error.getCode() == 1 ? error.getSystemError() : 0;
        }
        return 0;
    };
    EXPECT_EQ(systemErrorOf([] { executablePath(); }), 2u);
    EXPECT_EQ(systemErrorOf([] { executableName(); }), 2u);
    EXPECT_EQ(systemErrorOf([] { executableDirectory(); }), 2u);
    // The debug directory is asked without raising: the temporary folder stands in.
    EXPECT_EQ(debugDirectory(false), temporaryDirectory());
    // Ends the forced failure. The EXPECT checks above carry on after a mismatch, so this line is
    // reached even when one of them fails.
    os::testing::failExecutablePath(false);
}

TEST_F(DebugDirectory, ConfiguredLocationComesFirstAndStaysAsWritten) {
    // The executable's folder ends in a separator, but a configured location is returned without
    // one being added.
    const std::string location = folder_.path().string(); // no final separator
    setLocation(PersistMachine, location);
    EXPECT_EQ(debugLocationOption(), location);
    EXPECT_EQ(debugDirectory(false), location);
    // Preferring the temporary folder puts it before the configured location.
    EXPECT_EQ(debugDirectory(true), temporaryDirectory());
}

TEST_F(DebugDirectory, LocationThatIsNoFolderIsPassedOver) {
    setLocation(PersistMachine, (folder_.path() / "missing").string());
    EXPECT_EQ(debugDirectory(false), executableDirectory());
}

TEST_F(DebugDirectory, UsersLocationIsNotRead) {
    setLocation(PersistUser, folder_.path().string());
    EXPECT_EQ(debugLocationOption(), "");
}

TEST_F(DebugDirectory, ListsTheFilesThatMatchAPattern) {
    for (const char* name : {"a.spkg", "b.spkg", "c.txt"})
        std::ofstream(folder_.path() / name) << "x";
    // The folder's name matches "*.spkg" too, yet it must not be listed: only files count.
    std::filesystem::create_directories(folder_.path() / "d.spkg");
    std::vector<std::string> names = listFiles(folder_.path().string(), "*.spkg");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.spkg", "b.spkg"}));
    // An empty pattern matches every file, here a.spkg, b.spkg and c.txt, with the folder still
    // left out.
    EXPECT_EQ(listFiles(folder_.path().string(), "").size(), 3u);
    EXPECT_TRUE(listFiles((folder_.path() / "none").string(), "*").empty());
    std::vector<std::wstring> wide = listFiles(folder_.path().wstring(), std::wstring(L"?.txt"));
    EXPECT_EQ(wide, std::vector<std::wstring>{L"c.txt"});
    EXPECT_TRUE(fileExists((folder_.path() / "c.txt").wstring()));
    EXPECT_FALSE(fileExists((folder_.path() / "e.txt").wstring()));
}

} // namespace
} // namespace vx::sys
