/*
 * Checks the path helpers on the running program's own path, on the temporary folder and on short
 * made-up paths. The separator comes from the platform, so one set of expectations serves all of
 * them.
 */
#include "os/Paths.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

TEST(Paths, ExecutableAndModuleAreFullPathsOfThisProgram) {
    const std::string executable = executablePath();
    ASSERT_FALSE(executable.empty());
    // The extension is dropped, so this holds with and without ".exe".
    EXPECT_EQ(baseNameOf(executable), "os_tests");
    EXPECT_EQ(fileNameOf(modulePath()), fileNameOf(executable)) << "linked statically";
}

TEST(Paths, TemporaryPathEndsWithTheSeparator) {
    const std::string temporary = temporaryPath();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.back(), pathSeparator());
}

TEST(Paths, JoinAndSplitNativePaths) {
    const std::string s(1, pathSeparator());
    EXPECT_EQ(joinPath("a", "b"), "a" + s + "b");
    EXPECT_EQ(joinPath("a" + s, "b"), "a" + s + "b");
    // Two separators meet here and one remains.
    EXPECT_EQ(joinPath("a" + s, s + "b"), "a" + s + "b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(fileNameOf("dir" + s + "name.ext"), "name.ext");
    // Only the last extension goes.
    EXPECT_EQ(baseNameOf("dir" + s + "name.tar.gz"), "name.tar");
    EXPECT_EQ(baseNameOf(".hidden"), ".hidden");
}

} // namespace
} // namespace vx::os
