/*
 * Checks how archiveEntryPath joins an archive entry's name to a destination folder, which names
 * it refuses, and when archivePathKey takes two paths for the same file. Most cases are narrow
 * strings in tables: entryPath widens them, makes the call and narrows the result. Cases with
 * letters outside ASCII call the functions directly with wide text.
 */
#include "setup/app/files/ArchiveEntryPath.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::tk::installer {
namespace {

// Each byte one character, so that the tables stay narrow text; NUL bytes included.
std::wstring wide(const std::string& text) {
    std::wstring result;
    // The cast to unsigned char keeps bytes from 0x80 up at their own value; where char is signed
    // they would otherwise widen to a negative number.
    for (const char c : text)
        result += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return result;
}

// Returns before touching path when the name is refused. Narrowing the result loses nothing as
// long as its characters stay below 0x100.
bool entryPath(const std::string& destination, const std::string& entryName, std::string& path) {
    std::wstring joined;
    if (!archiveEntryPath(wide(destination), wide(entryName), joined))
        return false;
    path.clear();
    for (const wchar_t c : joined)
        path += static_cast<char>(c);
    return true;
}

TEST(ArchiveEntryPath, NamesInsideTheDestinationAreJoinedWithBackslashes) {
    const std::string separator = "\\";
    // Runs of separators collapse into one and a trailing one is dropped. The later names only
    // resemble refused ones: dots that belong to a longer name, and CONSOLE, COM10 and nul_file,
    // which are not device names.
    const struct {
        const char* name;
        std::string expected;
    } cases[] = {
        {"file.reg", "dest" + separator + "file.reg"},
        {"a\\b/c.txt", "dest" + separator + "a" + separator + "b" + separator + "c.txt"},
        {"a//b\\\\c", "dest" + separator + "a" + separator + "b" + separator + "c"},
        {"dir/", "dest" + separator + "dir"},
        {"..name", "dest" + separator + "..name"},
        {"a/b..c", "dest" + separator + "a" + separator + "b..c"},
        {"CONSOLE.txt", "dest" + separator + "CONSOLE.txt"},
        {"COM10", "dest" + separator + "COM10"},
        {"nul_file", "dest" + separator + "nul_file"},
    };
    for (const auto& item : cases) {
        std::string path;
        ASSERT_TRUE(entryPath("dest", item.name, path)) << item.name;
        EXPECT_EQ(path, item.expected) << item.name;
    }
    // A separator that ends the destination is kept as it is, even a forward slash, and no second
    // one is added.
    for (const char* destination : {"dest\\", "dest/"}) {
        std::string withSeparator;
        ASSERT_TRUE(entryPath(destination, "x", withSeparator));
        EXPECT_EQ(withSeparator, std::string(destination) + "x");
    }
    std::wstring widePath;
    ASSERT_TRUE(archiveEntryPath(L"C:\\dest", L"a/\u00e9.txt", widePath));
    EXPECT_EQ(widePath, L"C:\\dest\\a\\\u00e9.txt");
}

TEST(ArchiveEntryPath, NamesThatLeaveTheDestinationAreRefused) {
    // A dot-dot part is refused, not resolved: a/../b would still end inside the destination.
    // Windows drops trailing dots and spaces from a part, and a colon can name a drive or a file's
    // stream.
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
        EXPECT_FALSE(entryPath("dest", name, path)) << name;
        EXPECT_EQ(path, "unchanged") << name;
    }
    std::string path;
    // The explicit length keeps the NUL inside the name; without it the string would end after the
    // a and be a valid name.
    EXPECT_FALSE(entryPath("dest", std::string("a\0b", 3), path));
    std::wstring widePath;
    EXPECT_FALSE(archiveEntryPath(L"dest", L"..\\x", widePath));
    EXPECT_FALSE(archiveEntryPath(L"dest", L"C:x", widePath));
}

TEST(ArchiveEntryPath, NamesWindowsTreatsSpeciallyAreRefused) {
    // Device names count in either case, in any part of the path and with an extension after them.
    const char* const refused[] = {
        "CON",       "con.txt",  "a/NUL", "NUL.tar.gz/x", "aux",       "PRN.log",
        "COM1",      "com9.inf", "LPT0",  "lpt3.x/y",     "CONIN$",    "conout$.txt",
        "CON .txt",  "a/b.",     "a/b ",  "dir./x",       "a\\x<y",    "a>b",
        "say\"hi\"", "a|b",      "what?", "*.inf",        "tab\there", "bell\x07",
    };
    for (const char* name : refused) {
        std::string path = "unchanged";
        EXPECT_FALSE(entryPath("dest", name, path)) << name;
        EXPECT_EQ(path, "unchanged") << name;
    }
    std::wstring widePath;
    // Windows also takes the superscript digits one to three as port numbers in device names.
    EXPECT_FALSE(archiveEntryPath(L"dest", L"COM\u00b9", widePath));
    EXPECT_FALSE(archiveEntryPath(L"dest", L"lpt\u00b2.txt", widePath));

    std::string path;
    // One part of a path may have 255 characters at most, however short the whole path is.
    EXPECT_TRUE(entryPath("d", std::string(255, 'a'), path));
    EXPECT_FALSE(entryPath("d", std::string(256, 'a'), path));
    // With the destination and its separator, 259 characters are the whole path.
    EXPECT_TRUE(entryPath("dest", std::string(200, 'a') + "/" + std::string(53, 'b'), path));
    // 4 + 1 + 200 + 1 + 54 makes 260, one too many, since MAX_PATH also counts the terminating
    // NUL.
    EXPECT_FALSE(entryPath("dest", std::string(200, 'a') + "/" + std::string(54, 'b'), path));
}

TEST(ArchiveEntryPath, KeysTellNamesApartOnlyWhereWindowsDoes) {
    EXPECT_EQ(archivePathKey(L"dest\\Drivers\\VxUsb.INF"),
              archivePathKey(L"DEST\\drivers\\vxusb.inf"));
    EXPECT_NE(archivePathKey(L"dest\\a.inf"), archivePathKey(L"dest\\b.inf"));
    // The folding of case must cover accented letters too, not just ASCII.
    EXPECT_EQ(archivePathKey(L"C:\\d\\\u00e9t\u00e9.txt"),
              archivePathKey(L"C:\\D\\\u00c9T\u00c9.TXT"));
}

} // namespace
} // namespace vx::tk::installer
