#pragma once
// A fixture for the tests whose subject reads the system's version: a system root of its own,
// the version values of one case written into its registry, and a fresh process that reads
// them (the version is read once per process).

#include "core/sys/tests/ChildProgram.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vx::sys::test {

class ModelledSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }

    // A missing major or minor number is removed, as systems before Windows 10 lack them.
    void setSystem(std::optional<std::uint32_t> major, std::optional<std::uint32_t> minor,
                   const std::string& build, const std::string& currentVersion,
                   const std::string& productType) {
        namespace reg = os::registry;
        reg::Key key = nullptr;
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                 reg::KeyAllAccess, false, key),
                  0u);
        setNumber(key, "CurrentMajorVersionNumber", major);
        setNumber(key, "CurrentMinorVersionNumber", minor);
        setText(key, "CurrentBuildNumber", build);
        setText(key, "CurrentVersion", currentVersion);
        reg::closeKey(key);
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                                 reg::KeyAllAccess, false, key),
                  0u);
        setText(key, "ProductType", productType);
        reg::closeKey(key);
    }

    // The exit code of the helper program of that name run over this system root.
    std::uint32_t childOnThisSystem(const std::string& program) {
        return exitCodeOf(siblingProgram(program), {root_.path()});
    }

private:
    static void setNumber(os::registry::Key key, const char* name,
                          std::optional<std::uint32_t> value) {
        if (value)
            os::registry::setValue(key, name, os::registry::RegDword, &*value, 4);
        else
            os::registry::deleteValue(key, name);
    }
    static void setText(os::registry::Key key, const char* name, const std::string& text) {
        os::registry::setValue(key, name, os::registry::RegSz, text.c_str(),
                               static_cast<std::uint32_t>(text.size() + 1));
    }

    os::testing::ScopedSystemRoot root_;
};

} // namespace vx::sys::test
