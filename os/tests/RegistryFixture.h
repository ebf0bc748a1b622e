#pragma once
// A scratch registry area for one test: a fresh system root where the backend models the
// registry, and a key of its own below HKEY_CURRENT_USER\Software that is deleted afterwards.

#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vx::os::tests {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens or creates a key below the scratch key; fails the test when that fails.
    registry::Key create(const std::string& subKey, std::uint32_t access = registry::KeyAllAccess,
                         bool isVolatile = false);
    // The scratch key's path below HKEY_CURRENT_USER.
    const std::string& base() const { return base_; }
    bool modelled() const { return testing::unsupportedReason().empty(); }

    std::unique_ptr<testing::ScopedSystemRoot> root_;
    std::string base_;
};

// The path of a program built next to the running test program.
std::string siblingProgram(const std::string& name);

// A "Global\" object name that no other test, case or process uses.
std::string uniqueName(const std::string& what);

} // namespace vx::os::tests
