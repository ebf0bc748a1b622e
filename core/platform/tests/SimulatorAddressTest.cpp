/*
 * Checks how the host and port of a simulator are read from its device path: the last underscore
 * parts them, and the port is hexadecimal, so 1F90 gives 8080.
 */
#include "core/platform/net/SimulatorAddress.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

TEST(SimulatorAddress, HostAndPortComeFromTheDevicePath) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"VX_TCP_NAZOSIM_10.0.0.5_1F90", "10.0.0.5", 8080},
        {"\\\\?\\VX_TCP_NAZOSIM_127.0.0.1_0050", "127.0.0.1", 80},
        {"VX_TCP_NAZOSIM_host_name_ffff", "host_name", 65535},
        {"VX_PIPE_NAZOSIM_sim_10", "", 16},
        {"VX_TCP_NAZOSIM_10.0.0.5_", "10.0.0.5", -1},
        {"VX_TCP_NAZOSIM_10.0.0.5_12x", "10.0.0.5", -1},
        {"VX_TCP_NAZOSIM_10.0.0.5_10000", "10.0.0.5", -1},
        {"VX_TCP_NAZOSIM_", "", -1},
        {"1F90", "", 8080},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getSimulatorHost(c.text), c.host) << c.text;
        EXPECT_EQ(getSimulatorPort(0, c.text), c.port) << c.text;
    }
    // The range applies to the sum of base and port: 100 + 0x10 is 116, but 65535 + 1 exceeds the
    // highest port and gives -1.
    EXPECT_EQ(getSimulatorPort(100, "VX_TCP_NAZOSIM_h_10"), 116);
    EXPECT_EQ(getSimulatorPort(65535, "VX_TCP_NAZOSIM_h_1"), -1);
}

} // namespace
} // namespace vx::sys
