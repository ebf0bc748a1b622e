#pragma once
// A fresh machine for each clean-up case: the system root of the platform models (file system,
// registry, services) and an empty device model, with helpers that write files and keys.

#include "os/DeviceTesting.h"
#include "os/DriverStoreTesting.h"
#include "os/FileSystem.h"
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

    os::testing::ScopedSystemRoot root_;
    sys::Logger::Logged log_{"CleanerTest"};
};

} // namespace vx::tk::cleaner::test
