/*
 * Builds configuration descriptors from bytes and compares what parseConfigDescriptor and
 * pipeIndexOf make of them. The first two tests check where each descriptor ends up: in the
 * configuration, in an alternate setting or nowhere. The table of malformed inputs then fixes how
 * much survives a broken length, and the last test ties a pipe index to the position of its
 * endpoint descriptor.
 */
#include "core/platform/usb/descriptors/ConfigDescriptorParser.h"
#include "tools/vxhost/Descriptors.h"

#include <gtest/gtest.h>

namespace vx::sys::usb {
namespace {

using host::configurationDescriptor;
using host::endpointDescriptor;
using host::interfaceDescriptor;

// Order is kept and carries meaning: an endpoint descriptor belongs to the interface descriptor
// before it.
std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST(ConfigDescriptorParser, OnlyTheFirstInterfaceIsParsedAndTheOthersStayEmpty) {
    // The first byte is the length and the second the type. This block comes before the first
    // interface descriptor, so it is expected in the configuration's extra bytes and not in a
    // setting.
    const std::vector<std::uint8_t> association = {8, 11, 0, 2, 0xFF, 0, 0, 0};
    // Placed between two endpoints, this block must land in the setting's extra bytes without
    // ending the setting.
    const std::vector<std::uint8_t> vendorBlock = {4, 0x21, 0xAA, 0xBB};
    const auto raw = configurationDescriptor(
        2, 1,
        join({association, interfaceDescriptor(0, 0, 2, 0xFF, 1, 2),
              endpointDescriptor({0x01, 2, 512}), vendorBlock, endpointDescriptor({0x81, 2, 64}),
              interfaceDescriptor(0, 1, 0, 0xFF, 3, 4), interfaceDescriptor(1, 0, 1, 8, 6, 80),
              endpointDescriptor({0x82, 2, 512})}));

    const ParsedConfigDescriptor parsed = parseConfigDescriptor(raw);
    ASSERT_EQ(parsed.configurations.size(), 1u);
    const Configuration& configuration = parsed.configurations[0];
    EXPECT_EQ(configuration.configurationValue, 1);
    EXPECT_EQ(parsed.interfaceNumber, 0);
    EXPECT_EQ(configuration.extra, association);
    // The descriptor announces 2 interfaces, so there are 2 slots even though the second stays
    // empty.
    ASSERT_EQ(configuration.interfaces.size(), 2u);
    EXPECT_TRUE(configuration.interfaces[1].empty());

    const auto& settings = configuration.interfaces[0];
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].interfaceClass, 0xFF);
    EXPECT_EQ(settings[0].interfaceSubClass, 1);
    EXPECT_EQ(settings[0].interfaceProtocol, 2);
    ASSERT_EQ(settings[0].endpoints.size(), 2u);
    EXPECT_EQ(settings[0].endpoints[0].address, 0x01);
    EXPECT_EQ(settings[0].endpoints[0].attributes, 2);
    EXPECT_EQ(settings[0].endpoints[0].maxPacketSize, 512);
    EXPECT_EQ(settings[0].endpoints[1].maxPacketSize, 64);
    EXPECT_EQ(settings[0].extra, vendorBlock);
    EXPECT_EQ(settings[1].interfaceSubClass, 3);
    // Endpoint 0x82 follows interface 1, which is not parsed, so it must not be added to this last
    // setting of interface 0.
    EXPECT_TRUE(settings[1].endpoints.empty());
}

TEST(ConfigDescriptorParser, TheFirstInterfaceNumberIsKeptWhateverItIs) {
    const auto raw = configurationDescriptor(
        1, 2, join({interfaceDescriptor(3, 0, 1, 0xFF, 0, 0), endpointDescriptor({0x02, 2, 64})}));
    const ParsedConfigDescriptor parsed = parseConfigDescriptor(raw);
    EXPECT_EQ(parsed.interfaceNumber, 3);
    EXPECT_EQ(parsed.configurations.at(0).configurationValue, 2);
    // The slot is 0 although the interface number is 3.
    EXPECT_EQ(parsed.configurations.at(0).interfaces.at(0).at(0).endpoints.size(), 1u);
}

// Device bytes are outside input: every malformed shape ends the parse with what was read whole.
TEST(ConfigDescriptorParser, MalformedDescriptorsEndTheParseWithinTheBytes) {
    const auto interface0 = interfaceDescriptor(0, 0, 1, 0xFF, 0, 0);
    const auto endpoint = endpointDescriptor({0x01, 2, 512});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> raw;
        std::size_t configurations;
        // Counted for interface 0; the endpoints below are those of its first setting.
        std::size_t settings;
        std::size_t endpoints;
    };
    // Nine bytes whose header claims 200 still give a configuration without settings, while a
    // header length of 0 gives no configuration. A broken descriptor after interface0 leaves that
    // setting in place.
    const std::vector<Case> cases = {
        {"empty", {}, 0, 0, 0},
        {"shorter than a configuration", {9, 2, 9, 0, 1}, 0, 0, 0},
        {"header length 0", {0, 2, 9, 0, 1, 1, 0, 0, 0}, 0, 0, 0},
        {"header past the end", {200, 2, 9, 0, 1, 1, 0, 0, 0}, 1, 0, 0},
        {"descriptor length 0", configurationDescriptor(1, 1, {0, 4, 0, 0}), 1, 0, 0},
        {"length 0 after the endpoints",
         configurationDescriptor(1, 1, join({interface0, endpoint, {0, 5}})), 1, 1, 1},
        {"endpoint past the end", configurationDescriptor(1, 1, join({interface0, {7, 5, 1, 2}})),
         1, 1, 0},
        {"short endpoint", configurationDescriptor(1, 1, join({interface0, {4, 5, 1, 2}})), 1, 1,
         0},
        {"short interface", configurationDescriptor(1, 1, {5, 4, 0, 0, 1}), 1, 0, 0},
        {"one length byte left", configurationDescriptor(1, 1, join({interface0, {7}})), 1, 1, 0},
        {"255 interfaces announced", configurationDescriptor(255, 1, join({interface0, endpoint})),
         1, 1, 1},
    };
    for (const Case& c : cases) {
        const ParsedConfigDescriptor parsed = parseConfigDescriptor(c.raw);
        ASSERT_EQ(parsed.configurations.size(), c.configurations) << c.name;
        if (c.configurations == 0)
            continue;
        const auto& interfaces = parsed.configurations[0].interfaces;
        // The interface list can be empty here, so it is checked before element 0 is read.
        const std::size_t settings = interfaces.empty() ? 0 : interfaces[0].size();
        EXPECT_EQ(settings, c.settings) << c.name;
        if (settings > 0) {
            EXPECT_EQ(interfaces[0][0].endpoints.size(), c.endpoints) << c.name;
        }
        // The pipe lookup must stop at the same point as the parser: index 0 if endpoint 0x01 was
        // read whole, otherwise -1.
        EXPECT_EQ(pipeIndexOf(c.raw, 0x01), c.endpoints > 0 ? 0 : -1) << c.name;
    }
}

TEST(ConfigDescriptorParser, PipeIndicesFollowTheEndpointDescriptors) {
    // 0x02 comes after 0x81, so its index 2 shows that the position counts, not the address or the
    // direction.
    const auto raw = configurationDescriptor(
        1, 1,
        join({interfaceDescriptor(0, 0, 3, 0xFF, 0, 0), endpointDescriptor({0x01, 2, 512}),
              endpointDescriptor({0x81, 2, 512}), endpointDescriptor({0x02, 3, 8})}));
    EXPECT_EQ(pipeIndexOf(raw, 0x01), 0);
    EXPECT_EQ(pipeIndexOf(raw, 0x81), 1);
    EXPECT_EQ(pipeIndexOf(raw, 0x02), 2);
    EXPECT_EQ(pipeIndexOf(raw, 0x83), -1);
}

} // namespace
} // namespace vx::sys::usb
