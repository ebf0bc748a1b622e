/*
 * Builds the seed text for a made-up USB adapter and checks that the branding code reads the same
 * numbers back out of it. The text is split into lines by leading word, and the pieces go to the
 * branding parsers, so a change to either the seed format or the parsers shows up here.
 */
#include "core/platform/branding/BrandingEngine.h"
#include "core/platform/branding/BrandingProvider.h"
#include "tools/vxhost/DeviceSeed.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::tk::branding {
namespace {

// The lines of the host's seed that start with the word.
std::vector<std::string> seedLines(const std::string& text, const std::string& word) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // The added space keeps "property 1" from also matching a line that starts with "property
        // 10".
        if (line.rfind(word + " ", 0) == 0) {
            lines.push_back(line.substr(word.size() + 1));
        }
    }
    return lines;
}

TEST(HostDeviceSeed, NamesAnAdapterAsTheBranderReadsIt) {
    const std::string text =
        host::adapterSeedText(0x2E7A, 0x0100, "SN42", {{"network", 1}, {"audio", 0x0A}});
    const auto devices = seedLines(text, "device");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0], "USB\\VID_2E7A&PID_0100\\SN42");
    EXPECT_EQ(seedLines(text, "parent"), (std::vector<std::string>{devices[0], devices[0]}));
    const auto interfaces = seedLines(text, "interface");
    ASSERT_EQ(interfaces.size(), 3u);
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // An interface line holds a class GUID, a space and the path, and only the path goes to the
    // parser.
    ASSERT_TRUE(
        idsFromDevicePath(interfaces[0].substr(interfaces[0].find(' ') + 1), vendorId, productId));
    EXPECT_EQ(vendorId, 0x2E7A);
    EXPECT_EQ(productId, 0x0100);
    EXPECT_EQ(interfaces[2].rfind("6994AD04-93EF-11D0-A3CC-00A0C9223196 ", 0), 0u);
    const auto hardwareIds = seedLines(text, "property 1");
    ASSERT_EQ(hardwareIds.size(), 3u);
    // The adapter itself comes first and gives 0xFFFF in place of an interface number; the two
    // functions follow in seeded order.
    EXPECT_EQ(interfaceNumberOf(hardwareIds[0]), 0xFFFFu);
    EXPECT_EQ(interfaceNumberOf(hardwareIds[1]), 1u);
    EXPECT_EQ(interfaceNumberOf(hardwareIds[2]), 0x0Au);
}

} // namespace
} // namespace vx::tk::branding
