#pragma once
// A group of the machine's settings of its own for each case, in a fresh system root: cases seed
// text values into it and read back what options saved.

#include "core/sys/settings/PersistTree.h"
#include "core/sys/settings/PersistValues.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

namespace vx::sys::option {

namespace reg = os::registry;

class OptionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        group_ =
            "VxKindsTest" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
            "_" + std::to_string(counter++);
    }
    void TearDown() override {
        reg::deleteTree(reg::hiveKey(reg::Hive::LocalMachine), "Software\\Vextrel\\" + group_);
    }
    void seed(const std::string& name, const std::string& text) {
        reg::Key key = nullptr;
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "Software\\Vextrel\\" + group_, reg::KeyAllAccess, false, key),
                  0u);
        reg::setValue(key, name, reg::RegSz, text.c_str(), static_cast<std::uint32_t>(text.size()));
        reg::closeKey(key);
    }
    PersistValues stored() {
        PersistValues values;
        return PersistTree(group_).read(values, PersistMachine);
    }

    os::testing::ScopedSystemRoot root_;
    std::string group_;
};

} // namespace vx::sys::option
