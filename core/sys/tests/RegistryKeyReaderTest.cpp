#include "core/sys/win32/registry/RegistryKeyReader.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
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
        path_ = L"HKCU\\" + std::wstring(subKey_.begin(), subKey_.end());
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::CurrentUser), subKey_, reg::KeyAllAccess,
                                 false, key_),
                  0u);
    }
    void TearDown() override {
        reg::closeKey(key_);
        reg::deleteTree(reg::hiveKey(reg::Hive::CurrentUser), subKey_);
    }
    void set(const std::string& name, std::uint32_t type, const std::vector<std::uint8_t>& data) {
        ASSERT_EQ(reg::setValueWide(key_, std::wstring(name.begin(), name.end()), type, data.data(),
                                    static_cast<std::uint32_t>(data.size())),
                  0u);
    }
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
    EXPECT_EQ(machine.name(), L"HKLM");
    const WideKey longForm(L"HKEY_CURRENT_USER\\Software", 0x20019);
    EXPECT_EQ(longForm.name(), L"Software");
    const WideKey nested(path_, 0x20019);
    EXPECT_EQ(nested.name(), path_.substr(path_.rfind(L'\\') + 1));

    try {
        WideKey lower(L"hklm\\Software");
        FAIL() << "lower-case hive accepted";
    } catch (const InvalidKeyNameException& error) {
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
        EXPECT_EQ(error.getErrorCode(), 1359u);
    }
    EXPECT_EQ(WideValue(key, L"FourBinary").asDword(), 0x12345678u);

    RegistryKeyReader reader(path_);
    bool flag = true;
    ASSERT_TRUE(reader.readBool(L"Zero", flag));
    EXPECT_FALSE(flag);
    flag = true;
    EXPECT_FALSE(reader.readBool(L"Missing", flag));
    EXPECT_TRUE(flag);
    std::uint32_t number = 7;
    EXPECT_FALSE(reader.readDword(L"Eight", number));
    EXPECT_EQ(number, 7u);
}

TEST_F(RegistryKeyReaderTest, ValuesOfOneMebibyteOrMoreAreNotRead) {
    set("Huge", reg::RegBinary, std::vector<std::uint8_t>(2 * 1024 * 1024, 0x41));
    const WideKey key(path_);
    try {
        WideValue(key, L"Huge").asString();
        FAIL() << "2 MiB value read";
    } catch (const CannotReadValueException& error) {
        EXPECT_EQ(error.getErrorCode(), 234u);
    }
    EXPECT_THROW(WideValue(key, L"Missing"), CannotReadValueException);
}

TEST_F(RegistryKeyReaderTest, KeyExistsAndSetPathFollowTheGivenPaths) {
    set("Name", reg::RegSz, utf16(u"value"));
    RegistryKeyReader reader(L"HKCU\\Software\\VxNoSuchKey");
    std::wstring text = L"unchanged";
    EXPECT_FALSE(reader.readString(L"Name", text));
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(reader.keyExists(path_));
    EXPECT_FALSE(reader.keyExists(path_ + L"\\Absent"));
    reader.setPath(path_);
    ASSERT_TRUE(reader.readString(L"Name", text));
    EXPECT_EQ(text, L"value");
}

} // namespace
} // namespace vx::sys::win32::registry
