/*
 * Tests the writer that gathers command bytes and passes them to a link, and the defaults of the
 * link's base class. RecordingConn stands in for the hardware and keeps each write as a pair of
 * channel and bytes, which shows both the order and the size of what was sent. The writer tests
 * use commit() to move the fill level without caring about content, then check when a flush
 * happens and how the totals and ring position move.
 */
#include "core/legacy/device/NazoWriter.h"
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vx::nazo;
using namespace vx::nazo::test;

TEST(NazoConn, BaseSlotsAnswerTheirDefaults) {
    // RecordingConn overrides the transfer and packet sizes; a plain link keeps the base's.
    struct PlainConn : RecordingConn {
        // The qualified call goes straight to the base's version, past the override in
        // RecordingConn.
        std::size_t maxTransferSize() override { return NazoConn::maxTransferSize(); }
        std::size_t maxPacketSize(std::int32_t channel) override {
            return NazoConn::maxPacketSize(channel);
        }
    } link;
    EXPECT_EQ(link.maxTransferSize(), 16384u);
    EXPECT_EQ(link.maxPacketSize(0), 0u);
    EXPECT_TRUE(link.isIdle());
    EXPECT_EQ(link.endOfBatches(), 1u) << "isIdle syncs with the end-of-batch mark";
    EXPECT_EQ(link.videoClock(-1), 0);
    EXPECT_FALSE(link.hasConfigurableClock(65000000));
    std::uint8_t buffer[4] = {};
    EXPECT_FALSE(link.readRegisters(0, buffer, 4));
    EXPECT_EQ(link.readRegister(7), 0);
    EXPECT_FALSE(link.writeRegisters(0, buffer, 4));
    // The base drops the register write silently: nothing reaches the recorded writes.
    link.writeRegister(7, 1);
    EXPECT_TRUE(link.writes().empty());
    std::vector<std::uint8_t> i2c(2);
    EXPECT_FALSE(link.readI2c(0x50, i2c));
    EXPECT_FALSE(link.writeI2c(0x50, i2c));
}

TEST(NazoWriter, FlushesBeforeACommandWhenFewerThan2048BytesAreFree) {
    RecordingConn link(0x4000);
    NazoWriter writer(link);
    EXPECT_EQ(writer.capacity(), 0x4000u);
    EXPECT_EQ(writer.ringSize(), 0x40000000u) << "no packet size";
    // 14336 of 16384 bytes used leaves exactly 2048, which is still enough. One byte more leaves
    // 2047, and reserve() sends all 14337 held bytes.
    writer.commit(0x4000 - 2048);
    writer.reserve();
    EXPECT_TRUE(link.writes().empty()) << "2048 free";
    writer.commit(1);
    writer.reserve();
    ASSERT_EQ(link.writes().size(), 1u) << "2047 free";
    EXPECT_EQ(link.writes()[0].second.size(), 0x4000u - 2047);
    EXPECT_EQ(writer.bufferedBytes(), 0u);
    EXPECT_EQ(writer.totalBytes(), 0x4000u - 2047);
}

TEST(NazoWriter, KeepsItsRingPositionAndBytesThroughFailures) {
    RecordingConn link(0x4000, 64);
    NazoWriter writer(link);
    writer.commit(60);
    // The ring is as large as the packet, 64 bytes: 60 + 10 = 70 wraps to 6.
    writer.commit(10);
    EXPECT_EQ(writer.ringPosition(), 6u);
    link.failNextWrite();
    EXPECT_THROW(writer.flush(), std::runtime_error);
    EXPECT_EQ(writer.bufferedBytes(), 70u) << "a failed flush leaves the bytes";
    // The retry sends the same 70 bytes, and the sync puts the ring position back to 0 instead of
    // leaving it at 6.
    EXPECT_TRUE(writer.flushAndSync(true));
    EXPECT_EQ(writer.ringPosition(), 0u);
    EXPECT_EQ(link.writes().back().second.size(), 70u);

    const std::uint8_t direct[5] = {1, 2, 3, 4, 5};
    writer.commit(3);
    // A direct write goes out at once, so the 3 buffered bytes have to be sent ahead of it to keep
    // the order. Both count: the total becomes 70 + 3 + 5 = 78 and the ring position 0 + 3 + 5 =
    // 8.
    writer.writeDirect(2, direct, 5);
    ASSERT_GE(link.writes().size(), 2u);
    EXPECT_EQ(link.writes()[link.writes().size() - 2].second.size(), 3u) << "buffered first";
    EXPECT_EQ(link.writes().back().first, 2);
    EXPECT_EQ(writer.totalBytes(), 78u);
    EXPECT_EQ(writer.ringPosition(), 8u);

    writer.commit(1);
    // The held byte was meant for channel 0, so it is flushed before the channel changes.
    writer.setChannel(3);
    EXPECT_EQ(link.writes().back().first, 0) << "the old channel's bytes go first";
    EXPECT_EQ(writer.channel(), 3);
}

TEST(NazoWriter, BufferHoldsTheHeadroomWhateverTheLinkNames) {
    // A buffer of 512 bytes could never have 2048 free, so the writer must not take over so small
    // a transfer size.
    RecordingConn link(512);
    NazoWriter writer(link);
    EXPECT_GE(writer.capacity(), 2 * NazoWriter::headroom);
}
