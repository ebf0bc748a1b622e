/*
 * Lets registry cases prepare and inspect their key without going through the toolkit classes they
 * test. SetUp has to succeed before the paths or helpers are used, since they build on the name
 * chosen there. The helpers open a handle for each call and close it before they return, so none
 * of their own stays open while the toolkit deletes or copies keys.
 */
#pragma once
// A fresh registry key of the current user for each case, removed afterwards, with the toolkit's
// wide and narrow paths to it.

#include "os/Registry.h"
#include "os/Testing.h"
#include "setup/support/registry/RegistryKeyFactory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vx::sys::win32::registry::test {

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock's tick count keeps the name apart from those of other cases.
        subKey_ = "Software\\VxToolkitTest-" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        narrowPath_ = "HKCU\\" + subKey_;
        // Widens character by character, which is right only because the path is plain ASCII.
        widePath_ = std::wstring(narrowPath_.begin(), narrowPath_.end());
        os::registry::Key key = nullptr;
        ASSERT_EQ(os::registry::createKey(os::registry::hiveKey(os::registry::Hive::CurrentUser),
                                          subKey_, os::registry::KeyAllAccess, false, key),
                  0u);
        os::registry::closeKey(key);
    }
    // Removes everything the case left below its key. It runs while root_ still exists, since
    // members are destroyed after TearDown.
    void TearDown() override {
        os::registry::deleteTree(os::registry::hiveKey(os::registry::Hive::CurrentUser), subKey_);
    }

    // Makes the keys (paths below the fixture's key, "\"-separated).
    void makeKeys(const std::vector<std::string>& paths) const {
        // Missing parents are made on the way, so "Root\A\A1" alone also gives Root and Root\A.
        for (const std::string& path : paths) {
            os::registry::Key key = nullptr;
            ASSERT_EQ(os::registry::createKey(
                          os::registry::hiveKey(os::registry::Hive::CurrentUser),
                          subKey_ + "\\" + path, os::registry::KeyAllAccess, false, key),
                      0u);
            os::registry::closeKey(key);
        }
    }
    // Stores the bytes as they are, with no terminator added and no check against the type, so a
    // case can plant malformed data. A failed write is recorded and the handle is still closed.
    void setRaw(const std::string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) const {
        os::registry::Key key = nullptr;
        ASSERT_EQ(os::registry::openKey(os::registry::hiveKey(os::registry::Hive::CurrentUser),
                                        subKey_, os::registry::KeyAllAccess, key),
                  0u);
        EXPECT_EQ(os::registry::setValue(key, name, type, data.data(),
                                         static_cast<std::uint32_t>(data.size())),
                  0u);
        os::registry::closeKey(key);
    }
    // Returns the stored bytes, or an empty vector on failure; a value without data looks the same
    // as a missing one.
    std::vector<std::uint8_t> rawData(const std::string& name) const {
        os::registry::Key key = nullptr;
        std::vector<std::uint8_t> data(4096);
        auto size = static_cast<std::uint32_t>(data.size());
        if (os::registry::openKey(os::registry::hiveKey(os::registry::Hive::CurrentUser), subKey_,
                                  os::registry::KeyRead, key) != 0)
            return {};
        // The size goes in as the room available and comes back as the length. A value of more
        // than 4096 bytes fails here with the needed size left behind, so the size is set to zero
        // before the resize below.
        if (os::registry::queryValue(key, name, nullptr, data.data(), &size) != 0)
            size = 0;
        os::registry::closeKey(key);
        data.resize(size);
        return data;
    }

    os::testing::ScopedSystemRoot root_;
    std::string subKey_;
    std::string narrowPath_;
    std::wstring widePath_;
};

} // namespace vx::sys::win32::registry::test
