#pragma once
// Cases that set the platform's users, tokens and access lists: skipped where the platform layer
// models none, and the model reset around each case so that what one case set never reaches the
// next.

#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys::test {

class SecurityModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
        os::testing::resetSecurityModel();
    }
    void TearDown() override { os::testing::resetSecurityModel(); }
};

} // namespace vx::sys::test
