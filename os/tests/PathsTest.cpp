#include "os/Paths.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

TEST(Paths, FindsTheRunningProgramAndTheTemporaryFolder) {
    const std::string program = executablePath();
    EXPECT_EQ(baseNameOf(program), "os_tests") << program;
    EXPECT_NE(program.find(pathSeparator()), std::string::npos) << program;
    const std::string temporary = temporaryPath();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.back(), pathSeparator()) << temporary;
}

TEST(Paths, JoinsAndSplitsWithEitherSeparator) {
    const std::string s(1, pathSeparator());
    struct Join {
        std::string head, tail, joined;
    };
    const Join joins[] = {
        {"a", "b", "a" + s + "b"},
        {"a" + s, "b", "a" + s + "b"},
        {"a", s + "b", "a" + s + "b"},
        {"a" + s, s + "b", "a" + s + "b"},
        {"a/", "b", "a/b"},
        {"", "b", "b"},
        {"a", "", "a"},
    };
    for (const Join& j : joins)
        EXPECT_EQ(joinPath(j.head, j.tail), j.joined) << j.head << " + " << j.tail;

    EXPECT_EQ(fileNameOf("x" + s + "y/report.tar.gz"), "report.tar.gz");
    EXPECT_EQ(fileNameOf("report"), "report");
    EXPECT_EQ(baseNameOf("x" + s + "report.tar.gz"), "report.tar");
    EXPECT_EQ(baseNameOf("x/.profile"), ".profile");
}

} // namespace
} // namespace vx::os
