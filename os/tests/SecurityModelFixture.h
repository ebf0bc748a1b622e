#pragma once
// Cases that set the platform's users, groups, tokens, desktops and access lists: skipped where
// the platform layer models none, and the model reset around each case so that what one case set
// never reaches the next.

#include <gtest/gtest.h>

namespace vx::os::tests {

class SecurityModelTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace vx::os::tests
