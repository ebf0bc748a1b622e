/*
 * Checks that createNewFile makes a file only where no entry exists: a second call on the same
 * path, and a call on a symbolic link to that file, both give null and leave its bytes as they
 * were.
 */
#include "os/Files.h"
#include "os/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string filesRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Files, NewFilesNeverReplaceAnExistingEntryNorFollowALink) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("vx-newfile-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // The seed in the name can repeat between runs, and a leftover made.bin would make the first
    // creation fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto made = folder / "made.bin";
    std::FILE* file = vx::os::createNewFile(made.string());
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(filesRead(made), "new");
    EXPECT_EQ(vx::os::createNewFile(made.string()), nullptr);
    EXPECT_EQ(vx::os::lastError(), vx::os::ErrorFileExists);
    EXPECT_EQ(filesRead(made), "new") << "never truncated";

    std::error_code noLinks;
    std::filesystem::create_symlink(made, folder / "link.bin", noLinks);
    // Where links cannot be made, this part is passed over.
    if (!noLinks) {
        EXPECT_EQ(vx::os::createNewFile((folder / "link.bin").string()), nullptr);
        EXPECT_EQ(filesRead(made), "new");
    }
    std::filesystem::remove_all(folder);
}
