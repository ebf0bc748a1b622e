/*
 * Checks two layers of registry access: key and value objects that throw on failure, and a reader
 * that turns the same failures into false and leaves the output alone. The fixture creates one key
 * below the current user and fills it with raw bytes, so that sizes, types and terminators are
 * exactly as each test needs. The last test runs a table of failures through the reader and
 * compares the log lines each one leaves.
 */
#include "core/sys/win32/registry/RegistryKeyReader.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/tests/engines/EngineTestSupport.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

namespace vx::sys::win32::registry {
namespace {

using WideKey = RegistryKey<RegistryTraits<std::wstring>>;
using WideValue = RegistryValue<RegistryTraits<std::wstring>>;
namespace reg = os::registry;

class RegistryKeyReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        subKey_ = "Software\\VxReaderTest-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        // Copying char by char is enough to widen the path because it holds ASCII only.
        path_ = L"HKCU\\" + std::wstring(subKey_.begin(), subKey_.end());
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::CurrentUser), subKey_, reg::KeyAllAccess,
                                 false, key_),
                  0u);
    }
    void TearDown() override {
        // Faults are cleared first, so that a key denied by a test can be deleted again below.
        os::testing::clearRegistryFaults();
        reg::closeKey(key_);
        reg::deleteTree(reg::hiveKey(reg::Hive::CurrentUser), subKey_);
    }
    // The ASSERT leaves only this helper; the calling test goes on after a failed write.
    void set(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data) {
        ASSERT_EQ(reg::setValueWide(key_, std::wstring(name.begin(), name.end()), type, data.data(),
                                    static_cast<std::uint32_t>(data.size())),
                  0u);
    }
    // Writes each unit low byte first, as the registry stores text: 'n' becomes 6E 00. It takes
    // char16_t because wchar_t is not two bytes wide on every platform.
    static std::vector<std::uint8_t> utf16(const std::u16string& text) {
        std::vector<std::uint8_t> bytes;
        for (const char16_t unit : text) {
            bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return bytes;
    }

    os::testing::ScopedSystemRoot root_;
    std::string subKey_;
    std::wstring path_;
    reg::Key key_ = nullptr;
};

TEST_F(RegistryKeyReaderTest, HiveNamesAreExactAndMissingKeysAreReported) {
    const WideKey machine(L"HKLM", 0x20019);
    // A path that is only a hive gives the hive as written; otherwise the name is the last
    // component.
    EXPECT_EQ(machine.name(), L"HKLM");
    const WideKey longForm(L"HKEY_CURRENT_USER\\Software", 0x20019);
    EXPECT_EQ(longForm.name(), L"Software");
    const WideKey nested(path_, 0x20019);
    EXPECT_EQ(nested.name(), path_.substr(path_.rfind(L'\\') + 1));

    try {
        WideKey lower(L"hklm\\Software");
        FAIL() << "lower-case hive accepted";
    } catch (const InvalidKeyNameException& error) {
        // Hive names are matched with case. The wrong spelling is reported as an invalid name, a
        // different exception from the one for a key that is not there.
        EXPECT_EQ(error.getErrorCode(), 3u);
    }
    EXPECT_THROW(WideKey(L"HKLM\\NoSuchKeyAnywhere\\Below"), KeyDoesNotExistException);
}

TEST_F(RegistryKeyReaderTest, StringsReadToTheirEndOrFirstZero) {
    set("Bare", reg::RegSz, utf16(u"no terminator"));
    set("Embedded", reg::RegSz, utf16(std::u16string(u"cut\0here", 8)));
    set("Long", reg::RegSz, utf16(std::u16string(300, u'x') + u'\0'));
    RegistryKeyReader reader(path_);
    std::wstring text;
    ASSERT_TRUE(reader.readString(L"Bare", text));
    EXPECT_EQ(text, L"no terminator");
    // The value holds eight units: three for "cut", a zero and four for "here". Only the part
    // before the zero is returned.
    ASSERT_TRUE(reader.readString(L"Embedded", text));
    EXPECT_EQ(text, L"cut");
    ASSERT_TRUE(reader.readString(L"Long", text));
    EXPECT_EQ(text, std::wstring(300, L'x'));
}

TEST_F(RegistryKeyReaderTest, NumbersMustBeFourBytesOfAnyType) {
    set("Eight", reg::RegQword, {1, 0, 0, 0, 0, 0, 0, 0});
    set("FourBinary", reg::RegBinary, {0x78, 0x56, 0x34, 0x12});
    set("Zero", reg::RegDword, {0, 0, 0, 0});
    const WideKey key(path_);
    try {
        WideValue(key, L"Eight").asDword();
        FAIL() << "eight bytes read as a number";
    } catch (const CannotReadValueException& error) {
        // The size decides and not the type: a value of eight bytes is refused instead of being
        // cut to its low half.
        EXPECT_EQ(error.getErrorCode(), 1359u);
    }
    // Binary data is accepted because it is four bytes long. The low byte comes first, so 78 56 34
    // 12 reads as 0x12345678.
    EXPECT_EQ(WideValue(key, L"FourBinary").asDword(), 0x12345678u);

    RegistryKeyReader reader(path_);
    // Starts as true so that the false below can only come from the stored zero.
    bool flag = true;
    ASSERT_TRUE(reader.readBool(L"Zero", flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_FALSE(reader.readBool(L"Missing", flag));
    EXPECT_TRUE(flag);
    std::uint32_t number = 7;
    // The reader meets the same failure that threw above, but answers false and keeps the 7.
    EXPECT_FALSE(reader.readDword(L"Eight", number));
    EXPECT_EQ(number, 7u);
}

TEST_F(RegistryKeyReaderTest, ValuesOfOneMebibyteOrMoreAreNotRead) {
    set("Huge", reg::RegBinary, std::vector<std::uint8_t>(2 * 1024 * 1024, 0x41));
    const WideKey key(path_);
    try {
        // The value has 2,097,152 bytes, twice the limit of 1,048,576, so the read gives up with
        // an error instead of fetching it.
        WideValue(key, L"Huge").asString();
        FAIL() << "2 MiB value read";
    } catch (const CannotReadValueException& error) {
        EXPECT_EQ(error.getErrorCode(), 234u);
    }
    // A missing value is already reported by the constructor, before any conversion is asked for.
    EXPECT_THROW(WideValue(key, L"Missing"), CannotReadValueException);
}

TEST_F(RegistryKeyReaderTest, KeyExistsAndSetPathFollowTheGivenPaths) {
    set("Name", reg::RegSz, utf16(u"value"));
    // Building a reader on a missing key does not throw; the failure shows up as false on each
    // read.
    RegistryKeyReader reader(L"HKCU\\Software\\VxNoSuchKey");
    std::wstring text = L"unchanged";
    EXPECT_FALSE(reader.readString(L"Name", text));
    EXPECT_EQ(text, L"unchanged");
    // The argument is a full path with its hive and does not depend on the reader's own path,
    // which still names a missing key here.
    EXPECT_TRUE(reader.keyExists(path_));
    EXPECT_FALSE(reader.keyExists(path_ + L"\\Absent"));
    reader.setPath(path_);
    ASSERT_TRUE(reader.readString(L"Name", text));
    EXPECT_EQ(text, L"value");
}

// A key or value that is not there is an answer, and says nothing; any other failure answers the
// same, false with the output unchanged, and leaves one warning that names the path, the value
// and the platform's error.
TEST_F(RegistryKeyReaderTest, FailuresOtherThanAMissingKeyOrValueAreLoggedOnce) {
    set("Eight", reg::RegQword, {1, 0, 0, 0, 0, 0, 0, 0});
    set("Huge", reg::RegBinary, std::vector<std::uint8_t>(2 * 1024 * 1024, 0x41));
    reg::Key denied = nullptr;
    ASSERT_EQ(reg::createKey(key_, "Denied", reg::KeyAllAccess, false, denied), 0u);
    reg::closeKey(denied);
    const bool modelled = os::testing::unsupportedReason().empty();
    if (modelled) {
        // The key was created through the current-user hive but is denied by its full name below
        // HKEY_USERS, where that hive is found under the user's SID.
        ASSERT_TRUE(os::testing::denyRegistryKey("HKEY_USERS\\" + os::testing::processUserSid() +
                                                 "\\" + subKey_ + "\\Denied"));
    }
    // Drops the four characters of "HKCU" and puts the lower-case spelling in front; the rest of
    // the path stays valid.
    const std::wstring lowerHive = L"hkcu" + path_.substr(4);
    const std::wstring absent = path_ + L"\\Absent";
    const std::wstring deniedPath = path_ + L"\\Denied";
    // Each of these helpers returns a closure, so the table can hold reads of different types as
    // one kind of call. Path and name are captured by value because the arguments are gone when
    // the case runs. The closure also checks that the output kept its starting value.
    const auto dword = [](const std::wstring& path, const std::wstring& name) {
        return [path, name] {
            std::uint32_t number = 7;
            const bool read = RegistryKeyReader(path).readDword(name, number);
            EXPECT_EQ(number, 7u);
            return read;
        };
    };
    const auto text = [](const std::wstring& path, const std::wstring& name) {
        return [path, name] {
            std::wstring value = L"unchanged";
            const bool read = RegistryKeyReader(path).readString(name, value);
            EXPECT_EQ(value, L"unchanged");
            return read;
        };
    };
    const auto flag = [](const std::wstring& path, const std::wstring& name) {
        return [path, name] {
            bool value = true;
            const bool read = RegistryKeyReader(path).readBool(name, value);
            EXPECT_TRUE(value);
            return read;
        };
    };
    const auto exists = [](const std::wstring& path) {
        // The reader sits on the bare hive, so only the path passed to keyExists can cause the
        // failure.
        return [path] { return RegistryKeyReader(L"HKCU").keyExists(path); };
    };
    const struct {
        const char* what;
        std::function<bool()> read;
        std::wstring path;
        const char* value;
        std::uint32_t error; // 0: no line at all
        bool needsModel;
    } cases[] = {
        {"missing value", dword(path_, L"Missing"), path_, "Missing", 0, false},
        {"missing key", text(absent, L"Name"), absent, "Name", 0, false},
        {"missing key asked", exists(absent), absent, nullptr, 0, false},
        {"eight bytes as a number", dword(path_, L"Eight"), path_, "Eight", 1359, false},
        {"eight bytes as a flag", flag(path_, L"Eight"), path_, "Eight", 1359, false},
        {"value of 2 MiB", text(path_, L"Huge"), path_, "Huge", 234, false},
        {"lower-case hive", text(lowerHive, L"Name"), lowerHive, "Name", 3, false},
        {"denied key", dword(deniedPath, L"Name"), deniedPath, "Name", 5, true},
        {"denied key asked", exists(deniedPath), deniedPath, nullptr, 5, true},
    };
    for (const auto& c : cases) {
        if (c.needsModel && !modelled)
            continue;
        // Cleared right before the read, so that lines of earlier cases, whose paths may share a
        // beginning, are not counted.
        test::clearLines();
        EXPECT_FALSE(c.read()) << c.what;
        std::vector<std::string> lines;
        for (const std::string& line : test::loggedLines()) {
            // Keeps only the lines that name this case's path, so unrelated log output does not
            // disturb the count.
            if (line.find(toNarrow(c.path)) != std::string::npos)
                lines.push_back(line);
        }
        if (c.error == 0) {
            // The streamed part is evaluated only when the check fails, and then there is a first
            // line to show.
            EXPECT_TRUE(lines.empty()) << c.what << ": " << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        EXPECT_EQ(lines[0].rfind("WARN\t", 0), 0u) << c.what << ": " << lines[0];
        // The keyExists cases have no value name, so there is none to look for in the line.
        if (c.value != nullptr) {
            EXPECT_NE(lines[0].find("\"" + std::string(c.value) + "\""), std::string::npos)
                << c.what << ": " << lines[0];
        }
        EXPECT_NE(lines[0].find(describeSystemError(c.error)), std::string::npos)
            << c.what << ": " << lines[0];
    }
}

} // namespace
} // namespace vx::sys::win32::registry
