#pragma once
// A fresh machine for each clean-up case: the system root of the platform models (file system,
// registry, services) and an empty device model, with helpers that write files and keys.

#include "os/DeviceTesting.h"
#include "os/DriverStoreTesting.h"
#include "os/FileSystem.h"
#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/support/registry/RegistryKeyFactory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vx::tk::cleaner::test {

// The device key of the display driver's kernel service, which several parts of the clean-up
// write or remove.
inline const std::wstring KmdDeviceKey =
    L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd\\Device0";

class CleanerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (os::testing::modelFilePath(L"C:\\Windows").empty() ||
            !os::testing::deviceModelUnsupportedReason().empty())
            GTEST_SKIP() << "the clean-up changes the machine; it runs on the platform models";
        os::testing::resetDeviceModel();
    }
    void TearDown() override {
        os::testing::resetDeviceModel();
        os::testing::failOemUninstall(0);
        os::testing::failOemCopy(0);
        os::testing::failInfFileList(0);
        os::testing::clearRegistryFaults();
    }

    // Writes the file, making the folders above it.
    static void write(const std::wstring& path, const std::string& content) {
        const std::filesystem::path native = os::testing::modelFilePath(path);
        std::filesystem::create_directories(native.parent_path());
        std::ofstream(native, std::ios::binary) << content;
    }
    static void makeFolder(const std::wstring& path) {
        std::filesystem::create_directories(os::testing::modelFilePath(path));
    }
    static bool exists(const std::wstring& path) { return os::files::exists(path); }

    // Creates the key (64-bit view) and sets the text values.
    static void key(const std::wstring& path,
                    const std::vector<std::pair<std::wstring, std::wstring>>& values = {}) {
        const sys::win32::registry::WideRegistryKeyFactory factory(0xF013F);
        const auto created = factory.create(path);
        for (const auto& [name, text] : values)
            created.createValue(name, text);
    }
    static bool keyExists(const std::wstring& path) {
        return sys::win32::registry::WideRegistryKeyFactory(0xF013F).exists(path);
    }
    static bool hasValue(const std::wstring& path, const std::wstring& name) {
        const sys::win32::registry::WideRegistryKeyFactory factory(0xF013F);
        return factory.exists(path) && factory.open(path).hasValue(name);
    }
    // The number value (64-bit view), or 0xFFFFFFFF where there is none.
    static std::uint32_t number(const std::wstring& path, const std::wstring& name) {
        if (!hasValue(path, name))
            return 0xFFFFFFFF;
        return sys::win32::registry::WideRegistryKeyFactory(0xF013F)
            .open(path)
            .value(name)
            .asDword();
    }

    // Makes hive\subKey a symbolic link key to the target ("\REGISTRY\MACHINE\..." or
    // "\REGISTRY\USER\..."), as anyone who may write to its parent can.
    static void linkKey(os::registry::Hive hive, const std::wstring& subKey,
                        const std::u16string& target) {
        os::registry::OwnedKey made;
        ASSERT_EQ(os::registry::createKeyWide(os::registry::hiveKey(hive), subKey,
                                              os::registry::KeyAllAccess, false, made.receive()),
                  0u);
        std::vector<std::uint8_t> bytes;
        for (const char16_t c : target) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        os::registry::OwnedKey link;
        ASSERT_EQ(os::registry::openLinkKeyWide(os::registry::hiveKey(hive), subKey,
                                                os::registry::KeyAllAccess, link.receive()),
                  0u);
        ASSERT_EQ(os::registry::setValueWide(link.get(), os::registry::SymbolicLinkValueName,
                                             os::registry::RegLink, bytes.data(),
                                             static_cast<std::uint32_t>(bytes.size())),
                  0u);
    }

    os::testing::ScopedSystemRoot root_;
    sys::Logger::Logged log_{"CleanerTest"};
};

} // namespace vx::tk::cleaner::test
