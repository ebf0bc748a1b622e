#pragma once
// An empty device model for each case that seeds its own devices; skipped where the platform's
// device database takes no seeded devices.

#include "os/DeviceTesting.h"

#include <gtest/gtest.h>

namespace vx::tk::test {

class DeviceModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::deviceModelUnsupportedReason().empty())
            GTEST_SKIP() << os::testing::deviceModelUnsupportedReason();
        os::testing::resetDeviceModel();
    }
    void TearDown() override { os::testing::resetDeviceModel(); }
};

} // namespace vx::tk::test
