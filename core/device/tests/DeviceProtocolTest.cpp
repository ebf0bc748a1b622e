#include "core/device/protocol/DeviceManagementProtocolImpl.h"
#include "core/device/tests/SimulatedChannel.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

namespace {

Message replyWith(std::uint16_t id, const std::vector<std::uint8_t>& payloadBytes) {
    return frameMessage(id, 0, 0, payloadBytes);
}

} // namespace

TEST(DeviceRecords, AShortDeviceConfigReadsAsZerosAndTheSizeDefaults) {
    const DeviceConfig config =
        decodeDeviceConfig(replyWith(0, {0x78, 0x56, 0x34, 0x12, 3, 10, 2, 6}));
    EXPECT_EQ(config.sku, 0x12345678u);
    EXPECT_EQ(config.firmwareVersion, (sys::VersionTriple{3, 10, 2}));
    EXPECT_EQ(config.compatibilityCode, DeviceConfig::CompatibleCode);
    EXPECT_EQ(config.headCount, 0);
    EXPECT_EQ(config.memorySize, 0u);
    EXPECT_EQ(config.maxWidth, 2560);
    EXPECT_EQ(config.maxHeight, 1600);
    EXPECT_EQ(config.maxPixels, 4096000u);
}

TEST(DeviceRecords, AFullDeviceConfigIsReadFieldByField) {
    std::vector<std::uint8_t> p(50, 0);
    p[8] = 3;
    p[10] = 4;
    p[14] = 1;
    writeU32(&p[16], 165000000);
    p[20] = 0x03;
    p[22] = 0x21; // flags 0 and 5
    p[23] = 0x08; // flag 3
    writeU32(&p[24], 300000000);
    writeU32(&p[28], 0x10000000);
    writeU32(&p[32], 4321);
    writeU16(&p[36], 3840);
    writeU16(&p[38], 2160);
    writeU32(&p[40], 8294400);
    p[44] = 0xFF; // beyond the layout: ignored
    const DeviceConfig config = decodeDeviceConfig(replyWith(0, p));
    EXPECT_EQ(config.headCount, 3);
    EXPECT_EQ(config.outputCount, 4);
    EXPECT_EQ(config.headGroupCount, 1);
    EXPECT_EQ(config.minPixelClock, 165000000u);
    EXPECT_TRUE(config.sdmCapable);
    EXPECT_TRUE(config.configFlag1);
    EXPECT_TRUE(config.featureA0 && config.featureA5);
    EXPECT_FALSE(config.featureA1 || config.featureA4);
    EXPECT_TRUE(config.featureB3);
    EXPECT_FALSE(config.featureB0);
    EXPECT_EQ(config.maxPixelClock, 300000000u);
    EXPECT_EQ(config.memorySize, 0x10000000u);
    EXPECT_EQ(config.firmwareBuild, 4321u);
    EXPECT_EQ(config.maxWidth, 3840);
    EXPECT_EQ(config.maxHeight, 2160);
    EXPECT_EQ(config.maxPixels, 8294400u);
}

TEST(DeviceRecords, DepthFlagsStandForTheirBitsPerPixel) {
    const int depths[] = {16, 24, 24, 30, 36, 40};
    for (int flag = 0; flag < 6; ++flag)
        EXPECT_EQ(depthOfFlag(flag), depths[flag]) << "flag " << flag;
    EXPECT_EQ(depthOfFlag(6), 0);
}

TEST(DeviceRecords, CapabilitiesCarryUnitsAndChipFamily) {
    std::vector<std::uint8_t> p(97, 0);
    p[5] = 7;
    p[8] = 5;
    p[16] = 0xAB;
    p[95] = 0xCD;
    p[96] = 2;
    const NazoCapabilities caps = decodeCapabilities(replyWith(48, p));
    EXPECT_EQ(caps.unitKind, 7);
    EXPECT_EQ(caps.unitCount, 5);
    EXPECT_EQ(caps.capBlock.front(), 0xAB);
    EXPECT_EQ(caps.capBlock.back(), 0xCD);
    EXPECT_EQ(caps.chipFamily, 2);
    // 96 bytes: the chip family is missing and reads as 0.
    p.pop_back();
    EXPECT_EQ(decodeCapabilities(replyWith(48, p)).chipFamily, 0);
}

TEST(DeviceRecords, MemoryKindEcoModeAndTraceText) {
    std::vector<std::uint8_t> memory(24, 0);
    memory[7] = 7;
    ASSERT_TRUE(decodeMemoryConfiguration(replyWith(6, memory)));
    EXPECT_EQ(decodeMemoryConfiguration(replyWith(6, memory))->memKind, 3);
    memory.resize(23);
    EXPECT_FALSE(decodeMemoryConfiguration(replyWith(6, memory)));

    const EcoMode eco = decodeEcoMode(replyWith(9, {2}));
    EXPECT_FALSE(eco.enabled);
    EXPECT_TRUE(eco.supported);
    EXPECT_FALSE(decodeEcoMode(replyWith(9, {})).supported);

    EXPECT_EQ(decodeTraceText(replyWith(12, {'a', 'b', 0})), "ab");
    EXPECT_FALSE(decodeTraceText(replyWith(12, {})));
}

TEST(DeviceProtocol, ReadsConfigurationAndCapabilitiesFromTheAdapter) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.memorySize = 64u << 20;
    description.chipFamily = 1;
    SimulatedChannel world(description);
    DeviceManagementProtocolImpl protocol(*world.channel);
    const auto config = protocol.getDeviceConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->memorySize, 64u << 20);
    EXPECT_EQ(config->headCount, 2);
    EXPECT_EQ(config->outputCount, 2);
    const auto caps = protocol.getCapabilities();
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->chipFamily, 1);
    EXPECT_TRUE(protocol.getMemoryConfiguration());
}

TEST(DeviceProtocol, SharesUnitsAmongHeadsInContiguousRuns) {
    struct Case {
        std::uint8_t units;
        std::uint8_t heads;
        std::vector<std::uint8_t> counts;
        std::vector<std::uint8_t> firsts;
    };
    const Case cases[] = {
        {5, 3, {2, 2, 1}, {0, 2, 4}},
        {4, 3, {2, 2, 0}, {0, 2, 4}},
        {3, 5, {1, 1, 1, 0, 0}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
        description.unitCount = c.units;
        description.headCount = c.heads;
        description.unitKind = 9;
        SimulatedChannel world(description);
        DeviceManagementProtocolImpl protocol(*world.channel);
        for (std::uint8_t head = 0; head < c.heads; ++head) {
            EXPECT_EQ(protocol.configureHead(head, c.heads), c.counts[head])
                << int{c.units} << " units, head " << int{head};
            const Message request = world.lastRequest(MessageId::NazoConfiguration);
            ASSERT_EQ(request.size(), HeaderSize + 5);
            EXPECT_EQ(request[HeaderSize + 0], head);
            EXPECT_EQ(request[HeaderSize + 1], 0);
            EXPECT_EQ(request[HeaderSize + 2], 9);
            EXPECT_EQ(request[HeaderSize + 3], c.firsts[head]);
            EXPECT_EQ(request[HeaderSize + 4], c.counts[head]);
        }
    }
}

TEST(DeviceProtocol, AHeadOutOfRangeGetsNoUnitsAndNoConfiguration) {
    SimulatedChannel world;
    DeviceManagementProtocolImpl protocol(*world.channel);
    EXPECT_EQ(protocol.configureHead(2, 2), 0);
    EXPECT_EQ(protocol.configureHead(0, 0), 0);
    EXPECT_EQ(world.requestCount(MessageId::NazoCapabilities), 2u);
    EXPECT_EQ(world.requestCount(MessageId::NazoConfiguration), 0u);
}

TEST(DeviceProtocol, SwitchesAndTraceMessages) {
    SimulatedChannel world;
    DeviceManagementProtocolImpl protocol(*world.channel);
    EXPECT_TRUE(protocol.enableButtonEvents(true));
    EXPECT_TRUE(world.adapter.buttonEventsEnabled());
    EXPECT_TRUE(protocol.setDebugLevel(0x0102, 5));
    EXPECT_EQ(world.lastRequest(MessageId::SetDebugLevel)[HeaderSize], 0x02);
    EXPECT_EQ(world.lastRequest(MessageId::SetDebugLevel)[HeaderSize + 1], 0x01);
    EXPECT_EQ(world.adapter.debugLevel(), 5);
    EcoMode eco;
    EXPECT_TRUE(protocol.setEcoMode(true));
    EXPECT_TRUE(protocol.getEcoMode(eco));
    EXPECT_TRUE(eco.enabled && eco.supported);

    std::string text = "before";
    // Nothing waiting (status 11): success, and the text stays.
    EXPECT_TRUE(protocol.getTraceMessage(text));
    EXPECT_EQ(text, "before");
    world.adapter.trace("boot ok");
    EXPECT_TRUE(protocol.getTraceMessage(text));
    EXPECT_EQ(text, "boot ok");
}

} // namespace vx::nazo::vx3::device::test
