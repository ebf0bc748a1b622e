/*
 * Checks the exact bytes that the head and head group protocols send, and how they treat replies
 * and failures. HeadWorld connects head 1 to a simulated channel; a test calls the protocol and
 * then reads the request back from the simulated adapter, or breaks the link to make a write fail.
 * The later tests decode a head group's configuration and show that it is read once, kept, and
 * read again after the group's change event, which arrives on another thread.
 */
#include "core/device/protocol/HeadGroupManagementProtocolImpl.h"
#include "core/device/protocol/HeadManagementProtocolImpl.h"
#include "core/device/tests/SimulatedChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace vx::nazo::vx3::device::test {

namespace {

// The blanking is the same for each width: 44 + 148 + 88 = 280 pixels beside the picture and 5 +
// 36 + 4 = 45 lines below 1080, which gives 1125. The clock stays at 148500 kHz, so the refresh
// rate is 60 just for a width of 1920.
sys::VideoTiming timingOf(std::uint16_t width, std::uint8_t hNegative = 0,
                          std::uint8_t vNegative = 0) {
    return sys::VideoTiming("test", static_cast<std::uint16_t>(width + 280), width, 0, 44, 148, 88,
                            hNegative, 1125, 1080, 0, 5, 36, 4, vNegative, 148500, 16);
}

const PageLayoutParameters ThreePages16MiB{3, 16777216, 0, 0};

// The head is built on the channel of simulated, so simulated is declared first: it is then
// constructed before the head and destroyed after it.
struct HeadWorld {
    explicit HeadWorld(PageLayoutParameters layout = ThreePages16MiB)
        : head(*simulated.channel, 1, layout) {}
    Message lastMode() const { return simulated.lastRequest(MessageId::SetVideoMode); }

    SimulatedChannel simulated;
    HeadManagementProtocolImpl head;
};

} // namespace

TEST(HeadProtocol, SendsAVideoModeOf48Bytes) {
    HeadWorld world;
    ASSERT_TRUE(world.head.setVideoMode(timingOf(1920, 1, 1), ModeFlags::Standard, 2, 0x11223344));
    const Message m = world.lastMode();
    ASSERT_EQ(m.size(), HeaderSize + 48);
    const std::uint8_t* p = m.data() + HeaderSize;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    // The clock travels in units of 10 kHz: 148500 / 10 = 14850.
    EXPECT_EQ(readU16(p + 2), 14850);
    EXPECT_EQ(readU16(p + 4), 1920);
    EXPECT_EQ(readU16(p + 6), 280);
    EXPECT_EQ(readU16(p + 8), 88);
    EXPECT_EQ(readU16(p + 10), 44);
    EXPECT_EQ(readU16(p + 12), 1080);
    EXPECT_EQ(readU16(p + 14), 45);
    EXPECT_EQ(readU16(p + 16), 4);
    EXPECT_EQ(readU16(p + 18), 5);
    // Standard contributes 0x0400, negative horizontal sync 0x0100 and negative vertical sync
    // 0x0200.
    EXPECT_EQ(readU16(p + 20), 0x0700);
    // The refresh rate is derived from the timing: 148,500,000 / (2200 x 1125) = 60.
    EXPECT_EQ(readU16(p + 22), 60);
    EXPECT_EQ(readU16(p + 24), 2048);
    // Three pages of 16777216 bytes hold 8192 lines of 6144 bytes, which is a stride of 2048
    // pixels at 3 bytes each.
    EXPECT_EQ(readU16(p + 26), 8192);
    for (int i = 28; i < 36; ++i)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ((std::vector<std::uint8_t>(p + 36, p + 40)),
              (std::vector<std::uint8_t>{0x80, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(readU32(p + 40), 0x11223344u);
    EXPECT_EQ(p[44], 16);
    EXPECT_EQ(p[45], sys::videoTimingFlags(16));
    EXPECT_EQ(world.simulated.adapter.head(1).stride, 2048);
}

// The width is rounded up to a multiple of 128 and then raised by another 128, even if it was a
// multiple already: 1281 becomes 1408, then 1536, and 128 becomes 256.
TEST(HeadProtocol, RaisesTheStrideToAMultipleOf128Plus128) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {1920, 2048}, {1280, 1408}, {1281, 1536}, {1, 256}, {128, 256}};
    for (const auto& [width, stride] : cases)
        EXPECT_EQ(lineStride(width), stride) << width;
}

TEST(HeadProtocol, ALayoutWithAPitchAlignmentHasAFixedStride) {
    // The stride comes from the layout's 16384 and not from the width, which would give 2048. The
    // line count fits 3 x 134217728 / 16384 = 24576.
    HeadWorld world(PageLayoutParameters{3, 134217728, 4096, 16384});
    ASSERT_TRUE(world.head.setVideoMode(timingOf(1920), ModeFlags::Standard, 2, 0));
    const Message m = world.lastMode();
    const std::uint8_t* p = m.data() + HeaderSize;
    EXPECT_EQ(readU16(p + 24), 0x4000);
    EXPECT_EQ(readU16(p + 26), 24576);
}

TEST(HeadProtocol, ALineSizeThatWrapsTo0DividesNothing) {
    // 16256 pixels round to a stride of 16384; at 4 bytes a line of 65536 bytes has no 16-bit
    // size.
    HeadWorld world;
    ASSERT_TRUE(world.head.setVideoMode(timingOf(16256), ModeFlags::Standard, 1, 0));
    const Message m = world.lastMode();
    const std::uint8_t* p = m.data() + HeaderSize;
    EXPECT_EQ(readU16(p + 24), 16384);
    EXPECT_EQ(readU16(p + 26), 0);
    // 4 x 16384 is 65536, which is 0 in 16 bits. The line count has to be 0 then, as dividing by
    // that size is not possible.
    EXPECT_EQ(frameBufferLines(ThreePages16MiB, 4, 16384), 0);
}

// The message keeps its full length, a 22-byte header and 48 bytes of payload, but the size, the
// format and the 7 passed in are left out. Byte 0 is skipped by the loop because it holds head
// number 1. The flags are 0x8000 for clearing plus 0x0100 for the negative horizontal sync.
TEST(HeadProtocol, ClearingAModeSendsOnlyTheHeadAndTheFlags) {
    HeadWorld world;
    ASSERT_TRUE(world.head.setVideoMode(timingOf(1920, 1, 0), ModeFlags::Clear, 2, 7));
    const Message m = world.lastMode();
    ASSERT_EQ(m.size(), 70u);
    for (std::size_t i = 1; i < 48; ++i) {
        if (i == 20 || i == 21)
            continue;
        EXPECT_EQ(m[HeaderSize + i], 0) << i;
    }
    EXPECT_EQ(readU16(m.data() + HeaderSize + 20), 0x8100);
}

TEST(HeadProtocol, AnUnknownDmaFormatThrowsAndSendsNothing) {
    HeadWorld world;
    try {
        // Format 4 has to be rejected before a message goes out. ADD_FAILURE does not end the
        // test, so the request count below is checked in either case.
        world.head.setVideoMode(timingOf(1920), ModeFlags::Standard, 4, 0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown DMA format");
    }
    EXPECT_EQ(world.simulated.requestCount(MessageId::SetVideoMode), 0u);
}

TEST(HeadProtocol, SendsCursorDataInPiecesOf2000Bytes) {
    HeadWorld world;
    std::vector<std::uint8_t> data(4100);
    // The pattern repeats after 256 bytes and 2000 is no multiple of that, so the pieces start
    // differently (0, then 176) and a piece stored at the wrong offset would show in the cursor
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(world.head.setCursorData(0, data));
    std::vector<std::pair<std::uint16_t, std::size_t>> pieces;
    for (const auto& request : world.simulated.adapter.requests())
        if (messageIdOf(request) == MessageId::SetHardwareCursorData)
            pieces.emplace_back(readU16(request.data() + HeaderSize + 2), payloadSize(request) - 4);
    EXPECT_EQ(pieces, (std::vector<std::pair<std::uint16_t, std::size_t>>{
                          {0, 2000}, {2000, 2000}, {4000, 100}}));
    EXPECT_EQ(world.simulated.adapter.head(1).cursor, data);

    // The second piece fails: the third is not sent.
    world.simulated.link.breakWritesAfter(1);
    EXPECT_FALSE(world.head.setCursorData(0, data));
    EXPECT_EQ(world.simulated.requestCount(MessageId::SetHardwareCursorData), 4u);
}

TEST(HeadProtocol, SendsBlankingPowerAndCursorWithTheHead) {
    HeadWorld world;
    EXPECT_TRUE(world.head.setBlanking(1));
    EXPECT_TRUE(world.head.setPowerSaving(3));
    EXPECT_EQ(world.simulated.adapter.head(1).blanking, 1);
    EXPECT_EQ(world.simulated.adapter.head(1).powerSaving, 3);
    // Both leading bytes are 1, the head number and the true flag. The coordinates follow low byte
    // first.
    EXPECT_TRUE(world.head.setCursorPosition(0x0102, 0x0304, true));
    const Message position = world.simulated.lastRequest(MessageId::SetHardwareCursorPosition);
    EXPECT_EQ(std::vector<std::uint8_t>(position.begin() + HeaderSize, position.end()),
              (std::vector<std::uint8_t>{1, 1, 0x02, 0x01, 0x04, 0x03}));
    EXPECT_TRUE(world.head.setCursorFormat(7, 8, 9));
    const Message format = world.simulated.lastRequest(MessageId::SetHardwareCursorFormat);
    EXPECT_EQ(std::vector<std::uint8_t>(format.begin() + HeaderSize, format.end()),
              (std::vector<std::uint8_t>{1, 7, 8, 9}));
}

TEST(HeadProtocol, AFailedFrameFlipRequestGivesTheDefaultState) {
    HeadWorld world;
    EXPECT_EQ(world.head.getLatestFrameFlip().flipValue2, 1u);
    EXPECT_EQ(world.head.getLatestFrameFlip().flipWord0, 1);
    // The very next write fails. The two calls before it returned 1 for flipWord0 and flipValue2,
    // so the zeros below cannot be left over from a good reply.
    world.simulated.link.breakWritesAfter(0);
    const FrameFlipState failed = world.head.getLatestFrameFlip();
    EXPECT_EQ(failed.flipWord1, 256);
    EXPECT_EQ(failed.flipWord0, 0);
    EXPECT_EQ(failed.flipValue2, 0u);
}

// A payload of 18 bytes after the 22-byte header makes 40. Byte 0 is the head count, the head
// numbers start at byte 1 and the output numbers at byte 10. One byte more and the reply is
// refused.
TEST(HeadGroupConfigurationRecord, IsTakenOnlyFromAReplyOfExactly40Bytes) {
    std::vector<std::uint8_t> p(18, 0);
    p[0] = 2;
    p[1] = 4;
    p[2] = 5;
    p[9] = 1;
    p[10] = 3;
    const auto config = decodeHeadGroupConfiguration(frameMessage(74, 0, 0, p));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->headCount, 2);
    EXPECT_EQ(config->heads[1], 5);
    EXPECT_EQ(config->outputs[0], 3);
    p.push_back(0);
    EXPECT_FALSE(decodeHeadGroupConfiguration(frameMessage(74, 0, 0, p)));
}

TEST(HeadGroupProtocol, ReadsTheGroupOnceUntilItsEventMarksItStale) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.headCount = 3;
    SimulatedChannel world(description);
    std::vector<std::uint8_t> outputsInEvent;
    // The handler raises this after it has stored the outputs, so once the test sees 1 it can read
    // outputsInEvent without a lock.
    std::atomic<int> events{0};
    {
        HeadGroupManagementProtocolImpl group(*world.channel, 0, 1);
        // A handler that reads the group within the event, as the head group does: it gets its
        // answer, since events are not delivered on the thread that receives replies.
        struct Reader : sys::EventTemplate<HeadGroupChagedEvent>::Handler {
            Reader(HeadGroupManagementProtocolImpl& g, std::vector<std::uint8_t>& o,
                   std::atomic<int>& e)
                : group(g), outputs(o), events(e) {}
            void handle(const sys::EventTemplate<HeadGroupChagedEvent>::Source*,
                        const HeadGroupChagedEvent&) override {
                outputs = group.outputs();
                ++events;
            }
            HeadGroupManagementProtocolImpl& group;
            std::vector<std::uint8_t>& outputs;
            std::atomic<int>& events;
        } reader(group, outputsInEvent, events);
        group.addHandler(&reader);

        EXPECT_EQ(group.heads(), (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_EQ(group.outputs(), (std::vector<std::uint8_t>{0, 1}));
        EXPECT_EQ(world.requestCount(MessageId::GetHeadGroupConfiguration), 1u);

        // The event of group 0 makes the stored configuration stale, and the handler's own read
        // then fetches it again. That is the second request; the event of group 1 causes none.
        world.adapter.changeHeadGroup(1); // another group: nothing happens
        world.adapter.changeHeadGroup(0);
        ASSERT_TRUE(eventually([&] { return events == 1; }));
        EXPECT_EQ(outputsInEvent, (std::vector<std::uint8_t>{0, 1}));
        EXPECT_EQ(world.requestCount(MessageId::GetHeadGroupConfiguration), 2u);
        // The reader is destroyed before the group, so it has to be taken off the group's list
        // first.
        group.removeHandler(&reader);
    }
    // Destruction disables the events.
    EXPECT_EQ(world.lastRequest(MessageId::EnableHeadGroupPlugEvent)[HeaderSize + 1], 0);
}

// Group 3 gives no usable configuration here. The caller sees empty lists and no exception, and
// the head group turns such lists into its own error.
TEST(HeadGroupProtocol, AGroupThatCannotBeReadHasNoHeads) {
    SimulatedChannel world;
    HeadGroupManagementProtocolImpl group(*world.channel, 3, 0);
    EXPECT_TRUE(group.heads().empty());
    EXPECT_TRUE(group.outputs().empty());
    EXPECT_EQ(world.requestCount(MessageId::EnableHeadGroupPlugEvent), 0u);
}

} // namespace vx::nazo::vx3::device::test
