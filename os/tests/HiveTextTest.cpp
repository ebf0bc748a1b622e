// The hive text of the Linux registry model, read and written directly.

#include "os/linux/RegistryHiveFile.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::os::linux_backend::registry {
namespace {

const std::string header = "Windows Registry Editor Version 5.00\n";

// The tree as one line per key and value, names as code units, to compare two trees.
void describe(const RegNode& node, const std::u16string& path, std::u16string& out) {
    // The path uses the names as stored, so a difference in letter case shows up in a comparison
    // too.
    out += (node.isVolatile ? u"volatile [" : u"[") + path + u"]\n";
    // Values go out in stored order, with type and bytes in decimal, so the same values in another
    // order give a different text.
    for (const RegValue& value : node.values) {
        out += u"  <" + value.name + u"> " + fromAnsi(std::to_string(value.type)) + u" ";
        for (const std::uint8_t byte : value.data)
            out += fromAnsi(std::to_string(byte) + ",");
        out += u"\n";
    }
    for (const auto& child : node.children)
        describe(*child, path + u"\\" + child->name, out);
}

std::u16string describe(const RegNode& root) {
    std::u16string out;
    describe(root, root.name, out);
    return out;
}

// Builds a value of type 1: the units as little-endian byte pairs with a closing zero unit, so "A"
// becomes 65,0,0,0. The loop runs over the whole length, so a zero inside the text is kept.
RegValue textValue(const std::u16string& name, const std::u16string& text) {
    RegValue value{name, 1, {}};
    for (const char16_t unit : text + u'\0') {
        value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return value;
}

// The number in an error is that of the line at fault. A dangling ";volatile" is reported at the
// line after it, or at its own line when the text ends there. Hex data broken off with a backslash
// is refused at its first line, so a value has to stand on one line.
TEST(HiveText, MalformedTextIsRefusedWholeWithTheLineAndTheReason) {
    // Some cases differ from valid text by little. "S" and "s" are one value name, and \A and \a
    // one key, because case is ignored. ED A0 80 encodes a surrogate and C0 AF is an overlong
    // slash, neither valid UTF-8. "%41" has two digits where "%0025" is accepted. One carriage
    // return before the newline belongs to the line end, while a second one counts as part of the
    // boot identity.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: no \"Windows Registry Editor Version 5.00\" header line"},
        {"REGEDIT4\n[HKEY_USERS\\A]\n", "line 1: no \"Windows Registry Editor Version 5.00\""},
        {"\n" + header, "line 1: no"},
        {header + "[HKEY_USERS\\A]\n\"D\"=dword:123456789zz\n",
         "line 3: a dword that is not one to eight hexadecimal digits"},
        {header + "[HKEY_USERS\\A]\n\"D\"=dword:123456789\n", "line 3: a dword that is not"},
        {header + "[HKEY_USERS\\A]\n\"D\"=dword:\n", "line 3: a dword that is not"},
        {header + "[HKEY_USERS\\A]\n\"D\"=dword:-1\n", "line 3: a dword that is not"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:-1\n",
         "line 3: a byte that is not one or two hexadecimal digits"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:01,,02\n", "line 3: a byte that is not"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:01,\n", "line 3: a byte that is not"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:100\n", "line 3: a byte that is not"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:0x\n", "line 3: a byte that is not"},
        {header + "[HKEY_USERS\\A]\n\"B\"=hex:01,02,\\\n  03\n", "line 3: a byte that is not"},
        {header + "[HKEY_USERS\\A]\n\"T\"=hex(zz):01\n", "line 3: a value type that is not"},
        {header + "[HKEY_USERS\\A]\n\"T\"=hex(7)01\n", "line 3: a value type that is not"},
        {header + "[HKEY_USERS\\A]\n\"T\"=hex(123456789):01\n", "line 3: a value type"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"open\n", "line 3: quoted text without its closing"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"text\"tail\n", "line 3: text after the closing"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"a\\q\"\n", "line 3: an escape in quoted text"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"a\\u12\"\n", "line 3: an escape in quoted text"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"\xff\"\n", "line 3: quoted text that is not UTF-8"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"\xed\xa0\x80\"\n", "line 3: quoted text that is not"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"\xc0\xaf\"\n", "line 3: quoted text that is not"},
        {header + "[HKEY_USERS\\A]\n\"S\"\n", "line 3: a value name not followed by '='"},
        {header + "[HKEY_USERS\\A]\n\"S\"=word:1\n", "line 3: value data that is not"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"1\"\n\"s\"=\"2\"\n",
         "line 4: a value written twice in one key"},
        {header + "\"S\"=\"1\"\n", "line 2: a value before the first key"},
        {header + "[HKEY_USERS\\A]\n\"S\"=\"1\"\n[HKEY_USERS\\a]\n", "line 4: a key written twice"},
        {header + "[HKEY_LOCAL_MACHINE\\A]\n", "line 2: a key outside the hive HKEY_USERS"},
        {header + "[HKEY_USERS\\A\n", "line 2: a key line without its closing ']'"},
        {header + "[HKEY_USERS\\\\A]\n", "line 2: an empty key name"},
        {header + "[HKEY_USERS\\A\\]\n", "line 2: an empty key name"},
        {header + "[HKEY_USERS\\A%zz]\n", "line 2: a '%' in a key name that is not followed"},
        {header + "[HKEY_USERS\\A%41]\n", "line 2: a '%' in a key name that is not followed"},
        {header + "[HKEY_USERS\\\xe2\x82]\n", "line 2: a key name that is not UTF-8"},
        {header + ";volatile\n\n[HKEY_USERS\\A]\n", "line 3: a \";volatile\" line not followed"},
        {header + ";volatile\n\"S\"=\"1\"\n", "line 3: a \";volatile\" line not followed"},
        {header + "[HKEY_USERS\\A]\n;volatile\n", "line 3: a \";volatile\" line not followed"},
        {header + ";volatile\n;volatile\n[HKEY_USERS\\A]\n", "line 3: two \";volatile\" lines"},
        {header + ";volatile\n;boot 1\n[HKEY_USERS\\A]\n", "line 3: a \";volatile\" line not"},
        {header + ";volatile\n[HKEY_USERS]\n", "line 3: a volatile hive root"},
        {header + ";boot \n", "line 2: a \";boot\" line that is not"},
        {header + ";boot 1\n;boot 2\n", "line 3: a \";boot\" line that is not"},
        {header + ";boot x\r\r\n", "line 2: a control character in the boot identity"},
        {header + ";boot x\ty\n", "line 2: a control character in the boot identity"},
        {header + "[HKEY_USERS\\A]\n;boot 1\n", "line 3: a \";boot\" line that is not"},
        {header + ";a comment\n", "line 2: a comment line this program does not write"},
        {header + "HKEY_USERS\\A\n", "line 2: a line that is no key, value or comment"},
        {header + " [HKEY_USERS\\A]\n", "line 2: a line that is no key, value or comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Root and boot identity are filled beforehand, so the checks below show that a refused
        // text changes neither of them.
        RegNode root;
        root.name = u"untouched";
        root.addChild(u"kept", false);
        std::string bootId = "kept";
        std::string error;
        EXPECT_FALSE(parseHive(c.text, UsersHive, root, bootId, error));
        // Searching backwards from position 0 can match only at the start, so a case may give just
        // the beginning of its message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(root.name, u"untouched");
        EXPECT_NE(root.findChild(u"kept"), nullptr);
        EXPECT_EQ(bootId, "kept");
    }
}

TEST(HiveText, KeysAreAtMostFiveHundredTwelveLevelsDeep) {
    const auto nested = [](std::size_t levels) {
        std::string text = header + "\n[HKEY_USERS";
        for (std::size_t i = 0; i < levels; ++i)
            text += "\\A";
        return text + "]\n\"V\"=dword:00000001\n";
    };
    RegNode root;
    std::string boot;
    std::string error;
    EXPECT_FALSE(parseHive(nested(10000), UsersHive, root, boot, error));
    EXPECT_EQ(error, "line 3: a key more than 512 levels deep");
    // One level too many is refused and exactly MaxKeyDepth levels are accepted, which pins the
    // limit; the root itself does not count as a level.
    EXPECT_FALSE(parseHive(nested(MaxKeyDepth + 1), UsersHive, root, boot, error));
    ASSERT_TRUE(parseHive(nested(MaxKeyDepth), UsersHive, root, boot, error)) << error;
    RegNode again;
    // The text named only the deepest key and the reader made its parents, so this also checks
    // that a tree at the limit can be written and read again.
    EXPECT_TRUE(parseHive(formatHive(root, UsersHive, ""), UsersHive, again, boot, error)) << error;
    // Comparing to a plain true or false keeps a failure from printing two descriptions in which
    // every level repeats the whole path above it.
    EXPECT_TRUE(describe(again) == describe(root));
}

// Freeing a chain of 100000 nodes with a nested call for each level could use up the stack, so the
// test passes by reaching its end without a crash.
TEST(HiveText, AVeryDeepTreeIsLetGoOfWithoutRecursion) {
    RegNode root;
    RegNode* node = &root;
    for (int i = 0; i < 100000; ++i)
        node = &node->addChild(u"A", false);
    RegNode replaced;
    replaced.addChild(u"B", false).addChild(u"C", false);
    // The target already has children, so the assignment has old nodes to deal with as well as the
    // long chain, which is let go of at the end of the scope at the latest.
    replaced = std::move(root);
    EXPECT_EQ(replaced.children.size(), 1u);
}

TEST(HiveText, WellFormedTextReadsWhole) {
    // Mixes the forms a reader has to take: both kinds of line end, a hive name in lower case,
    // short and full dwords, empty hex data, one-digit bytes, and characters written both raw and
    // escaped.
    const std::string text = header + ";boot 1234-abcd\r\n\r\n[HKEY_USERS]\n@=\"root\"\n\n" +
                             "[hkey_users\\A\\B]\n\"D\"=dword:0000002A\n\"E\"=dword:7\n" +
                             "\"B\"=hex:\n\"M\"=hex(7):41,00,00,00,00,00\n\"Q\"=hex(b):1,ff\n" +
                             ";volatile\n[HKEY_USERS\\A\\B\\V]\n\"S\"=\"a\\\"b\\\\c\\u000a\"\n" +
                             "[HKEY_USERS\\%0025%000a\xc3\xa9\xf0\x9f\x98\x80]\n";
    RegNode root;
    std::string bootId;
    std::string error;
    ASSERT_TRUE(parseHive(text, UsersHive, root, bootId, error)) << error;
    EXPECT_EQ(bootId, "1234-abcd");
    // The dword 0000002A becomes the bytes 42,0,0,0, lowest first. The type in hex(b) is itself
    // hexadecimal, hence 11, and plain hex gives type 3. Key A has no line of its own and is made
    // as the parent of A\B. The '%' key is written last but listed before A, so children are not
    // kept in order of arrival, whereas values are.
    EXPECT_EQ(describe(root), u"[HKEY_USERS]\n"
                              u"  <> 1 114,0,111,0,111,0,116,0,0,0,\n"
                              u"[HKEY_USERS\\%\n\u00e9\U0001F600]\n"
                              u"[HKEY_USERS\\A]\n"
                              u"[HKEY_USERS\\A\\B]\n"
                              u"  <D> 4 42,0,0,0,\n"
                              u"  <E> 4 7,0,0,0,\n"
                              u"  <B> 3 \n"
                              u"  <M> 7 65,0,0,0,0,0,\n"
                              u"  <Q> 11 1,255,\n"
                              u"volatile [HKEY_USERS\\A\\B\\V]\n"
                              u"  <S> 1 97,0,34,0,98,0,92,0,99,0,10,0,0,0,\n");
}

// Names may hold any unit but the key separator; each reads back as it was written, and none
// can add a line of its own to the text.
TEST(HiveText, EveryNameReadsBackAsWritten) {
    // Put into the text unescaped, this value name would end its own line and open a key and a
    // value outside the user's own key.
    const std::u16string injected =
        u"x\"]\n[HKEY_USERS\\S-1-5-21-1-2-3-1001\\Software]\n\"Evil\"=\"1\"\r\n";
    // Covers line ends, control characters, a zero unit, the format's own marks and escape
    // characters, and surrogates that form no pair and so have no valid UTF-8 form.
    const std::u16string names[] = {
        injected,
        u"line\nbreak",
        u"tab\tand\u001f\u007f",
        std::u16string(u"zero\0inside", 11),
        u"percent %0025 %zz",
        u"[brackets]",
        u"quote\" and back\\slash",
        u";volatile",
        u"@",
        u"\u00e9\u4e2d\U0001F600",
        u"lone \xd800 high",
        u"lone \xdc00 low",
        u"swapped \xdc00\xd800",
        u" spaces ",
    };
    RegNode root;
    // A description begins with the root's name, so it has to be the name the reader gives the
    // root, or the trees would differ at once.
    root.name = hiveName(UsersHive);
    RegNode& user = root.addChild(u"S-1-5-21-1-2-3-1000", false);
    for (const std::u16string& name : names) {
        std::u16string keyName = name;
        // The backslash separates keys, so it is taken out of key names; value names and data keep
        // it.
        std::erase(keyName, u'\\');
        RegNode& key = user.addChild(keyName, false);
        key.values.push_back(textValue(name, name));
        // The unnamed value is written as a bare @, while the list also holds a value really named
        // "@"; the two must not be confused on reading.
        key.values.push_back(textValue(u"", name));
        // A volatile key inside a lasting one shows that the mark stays with the key it was
        // written for.
        key.addChild(keyName, true).values.push_back(RegValue{name, 3, {1, 2}});
    }
    const std::string text = formatHive(root, UsersHive, "boot");
    RegNode read;
    std::string bootId;
    std::string error;
    ASSERT_TRUE(parseHive(text, UsersHive, read, bootId, error)) << error << "\n" << text;
    EXPECT_EQ(describe(read), describe(root)) << text;
    EXPECT_EQ(read.children.size(), 1u) << "no key outside the user's own";
    EXPECT_EQ(bootId, "boot");
}

} // namespace
} // namespace vx::os::linux_backend::registry
