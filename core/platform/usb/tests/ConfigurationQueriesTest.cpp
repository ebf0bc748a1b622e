/*
 * Checks the lookups that run on an already parsed configuration: choosing the configuration,
 * reading the packet size of endpoint 0x01, flagging endpoints and collecting extra bytes per
 * interface. The functions write into variables of the caller, so the tests preset these to see
 * what is overwritten and what is left alone. Warnings are read back from captured log lines.
 */
#include "core/platform/usb/descriptors/ConfigurationQueries.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace vx::sys::usb {
namespace {

// Interface 0 gets one setting and interface 1 none, so one fixture covers both a filled and an
// empty slot.
Configuration withEndpoints(std::vector<Endpoint> endpoints) {
    Configuration configuration;
    configuration.configurationValue = 1;
    AlternateSetting setting;
    setting.endpoints = std::move(endpoints);
    setting.extra = {3, 0x24, 1};
    configuration.interfaces.push_back({setting});
    configuration.interfaces.push_back({});
    return configuration;
}

TEST(ConfigurationQueries, FirstConfigurationIsTheOneWithValueOne) {
    ConfigDescriptor descriptor(2);
    // The match sits at index 1, so taking the first element would fail.
    descriptor[0].configurationValue = 2;
    descriptor[1].configurationValue = 1;
    EXPECT_EQ(firstConfiguration(descriptor), &descriptor[1]);
    descriptor[1].configurationValue = 3;
    EXPECT_EQ(firstConfiguration(descriptor), nullptr);
}

TEST(ConfigurationQueries, EndpointOnePacketSizeComesFromTheFirstSetting) {
    const Logger::Logged logger("ConfigurationQueriesTest");
    // 7 is a marker that must survive when no endpoint 0x01 is found.
    std::uint64_t size = 7;
    endpointOneMaxPacketSize(logger, withEndpoints({{0x81, 2, 64}, {0x01, 2, 512}}), size);
    EXPECT_EQ(size, 512u);

    size = 7;
    // Earlier lines are dropped so that the checks below see the following calls alone.
    test::clearLines();
    endpointOneMaxPacketSize(logger, withEndpoints({{0x81, 2, 64}, {0x02, 2, 512}}), size);
    EXPECT_EQ(size, 7u);
    EXPECT_TRUE(test::linesWith("WARN", "").empty());

    // A configuration without interfaces is warned about, whereas a missing endpoint 0x01 above is
    // not.
    endpointOneMaxPacketSize(logger, Configuration{}, size);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(test::linesWith("WARN", "no interface").size(), 1u);
}

TEST(ConfigurationQueries, MarkEndpointsFlagsEveryEndpointOrOnlyEndpointOne) {
    const Logger::Logged logger("ConfigurationQueriesTest");
    const Configuration configuration =
        withEndpoints({{0x81, 2, 64}, {0x01, 2, 512}, {0x02, 2, 8}});
    // The entry for 0x02 starts as true, which shows that an existing flag is overwritten with
    // false and not just left.
    EndpointFlags flags = {{0x02, true}};
    markEndpoints(logger, configuration, false, flags);
    EXPECT_EQ(flags, (EndpointFlags{{0x01, true}, {0x02, false}, {0x81, false}}));
    markEndpoints(logger, configuration, true, flags);
    EXPECT_EQ(flags, (EndpointFlags{{0x01, true}, {0x02, true}, {0x81, true}}));

    test::clearLines();
    EndpointFlags none;
    markEndpoints(logger, Configuration{}, true, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(test::linesWith("WARN", "no interface").size(), 1u);
}

TEST(ConfigurationQueries, InterfaceExtrasAreKeptPerInterfaceWithSettings) {
    InterfaceExtras extras;
    collectInterfaceExtras(withEndpoints({}), extras);
    // Interface 1 has no settings and so gets no entry; looking it up below still answers with
    // empty bytes.
    EXPECT_EQ(extras.size(), 1u);
    EXPECT_EQ(interfaceExtras(extras, 0), (std::vector<std::uint8_t>{3, 0x24, 1}));
    EXPECT_TRUE(interfaceExtras(extras, 1).empty());

    InterfaceExtras nothing;
    collectInterfaceExtras(Configuration{}, nothing);
    EXPECT_TRUE(nothing.empty());
}

} // namespace
} // namespace vx::sys::usb
