#include "setup/app/ArchiveEntryPath.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::tk::installer {
namespace {

TEST(ArchiveEntryPath, NamesInsideTheDestinationAreJoinedWithBackslashes) {
    const std::string separator = "\\";
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"file.reg", "dest" + separator + "file.reg"},
        {"a\\b/c.txt", "dest" + separator + "a" + separator + "b" + separator + "c.txt"},
        {"a//b\\\\c", "dest" + separator + "a" + separator + "b" + separator + "c"},
        {"dir/", "dest" + separator + "dir"},
        {"..name", "dest" + separator + "..name"},
        {"a/b..", "dest" + separator + "a" + separator + "b.."},
    };
    for (const auto& item : cases) {
        std::string path;
        ASSERT_TRUE(archiveEntryPath("dest", item.name, path)) << item.name;
        EXPECT_EQ(path, item.expected) << item.name;
    }
    for (const char* destination : {"dest\\", "dest/"}) {
        std::string withSeparator;
        ASSERT_TRUE(archiveEntryPath(destination, "x", withSeparator));
        EXPECT_EQ(withSeparator, std::string(destination) + "x");
    }
    std::wstring wide;
    ASSERT_TRUE(archiveEntryPath(L"C:\\dest", L"a/\u00e9.txt", wide));
    EXPECT_EQ(wide, L"C:\\dest\\a\\\u00e9.txt");
}

TEST(ArchiveEntryPath, NamesThatLeaveTheDestinationAreRefused) {
    const char* const refused[] = {
        "",
        "/etc/passwd",
        "\\Windows\\x.dll",
        "\\\\server\\share\\x",
        "C:\\x.dll",
        "C:x.dll",
        "c:/x",
        "..\\x",
        "../x",
        "a\\..\\..\\x",
        "a/../b",
        "..",
        ".",
        "./x",
        "a/.. /x",
        "a/.../x",
        "file:stream",
        "/",
        "\\",
        "//",
    };
    for (const char* name : refused) {
        std::string path = "unchanged";
        EXPECT_FALSE(archiveEntryPath("dest", name, path)) << name;
        EXPECT_EQ(path, "unchanged") << name;
    }
    std::string path;
    EXPECT_FALSE(archiveEntryPath("dest", std::string("a\0b", 3), path));
    std::wstring wide;
    EXPECT_FALSE(archiveEntryPath(L"dest", L"..\\x", wide));
    EXPECT_FALSE(archiveEntryPath(L"dest", L"C:x", wide));
}

} // namespace
} // namespace vx::tk::installer
