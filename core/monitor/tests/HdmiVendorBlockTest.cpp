/*
 * Checks how an HDMI vendor data block is copied out of raw CEA bytes and how its HDMI VICs become
 * timings. The first byte holds the tag in its top three bits and the payload length in the lower
 * five; buffer positions count from the byte after it.
 */
#include "core/monitor/timing/HdmiVendorBlock.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

TEST(HdmiVendorBlock, CopiesOnlyHdmiVendorBlocks) {
    const std::uint8_t hdmi[] = {0x65, 0x03, 0x0C, 0x00, 0x10, 0x00};
    const HdmiVendorBlock block(hdmi);
    EXPECT_EQ(block.length, 5);
    EXPECT_EQ(block.buffer[0], 0x03);
    EXPECT_EQ(block.buffer[3], 0x10);

    // 0x85 is tag 4, not the vendor tag 3: the length is still taken, but the payload is not
    // copied.
    const std::uint8_t speaker[] = {0x85, 0x03, 0x0C, 0x00, 0x10, 0x00};
    const HdmiVendorBlock other(speaker);
    EXPECT_EQ(other.length, 5);
    EXPECT_EQ(other.buffer[0], 0);

    const std::uint8_t wrongOui[] = {0x65, 0x03, 0x0C, 0x01, 0x10, 0x00};
    EXPECT_EQ(HdmiVendorBlock(wrongOui).buffer[0], 0);
    EXPECT_EQ(HdmiVendorBlock(nullptr).length, 0);
}

TEST(HdmiVendorBlock, FindsHdmiVicsAfterTheLatencyFields) {
    struct Case {
        std::uint8_t flags;
        std::size_t vicLengthPosition;
    };
    const Case cases[] = {{0x20, 9}, {0xA0, 11}, {0xE0, 13}};
    for (const Case& c : cases) {
        // The VIC length sits at position 9 and moves by 2 for each latency pair that flag bits 7
        // and 6 announce. The header length, 9 + 3 = 12 in the first case, ends the block right
        // after the second VIC.
        std::uint8_t data[32] = {0x60, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00};
        data[1 + 7] = c.flags;
        data[1 + c.vicLengthPosition] = 2 << 5;
        data[1 + c.vicLengthPosition + 1] = 5;    // no such HDMI VIC
        data[1 + c.vicLengthPosition + 2] = 0x81; // bit 7 masked: VIC 1
        data[0] = static_cast<std::uint8_t>(0x60 | (c.vicLengthPosition + 3));
        const VideoTimings timings = HdmiVendorBlock(data).vicTimings();
        ASSERT_EQ(timings.size(), 1u) << int{c.flags};
        EXPECT_EQ(timings[0].name, "3840x2160 @ 30Hz HDMI VIC 1");
    }
}

TEST(HdmiVendorBlock, ShortOrFlaglessBlocksHaveNoVics) {
    std::uint8_t eight[] = {0x68, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20};
    EXPECT_TRUE(HdmiVendorBlock(eight).vicTimings().empty());
    // A count of one and VIC 1 stand in their usual places, but the flags at position 7 are 0, so
    // they must not be read.
    std::uint8_t noFlag[] = {0x6C, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x20, 0x01, 0x00};
    EXPECT_TRUE(HdmiVendorBlock(noFlag).vicTimings().empty());
    // The count says three, the block holds one VIC byte.
    std::uint8_t cut[] = {0x6B, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x60, 0x02};
    const VideoTimings timings = HdmiVendorBlock(cut).vicTimings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].name, "3840x2160 @ 25Hz HDMI VIC 2");
}

} // namespace
} // namespace vx::sys
