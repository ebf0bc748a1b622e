/*
 * Drives a BlockWriter through the calls of an encoder head and checks the blocks it sends, often
 * through a BlockStreamDecoder that models the adapter. Head bundles the recording writer, sink
 * factory, table selector and optional store. Setters change the state, commitFrame sends what
 * changed plus the table slots still needed, and acceptFrame and rejectFrame decide which state
 * later frames are compared with. Frame tables, presents, raw rectangles, flushes and a resend run
 * on the same fixture. Calling clear() on the recording writer drops the blocks sent so far, so
 * later expectations see just what follows.
 */
#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/manager/NBufferedPageLayout.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::nazo::vx3::encoder {
namespace {

using test::sharedProfile;

constexpr std::uint32_t pageSize = 0x100000;

// One head: a block writer over a recording writer, with the switches and version given.
struct Head {
    explicit Head(StreamVersion version, bool nulls = false, bool wrap = false,
                  std::uint16_t alignment = 0)
        : selector(std::make_shared<TsTableSelector>(*sharedProfile(), 8)), store(1 << 22),
          factory(writer, nulls, wrap, wrap ? &store : nullptr) {
        blockWriter = createBlockWriter(writer, *sharedProfile(), factory,
                                        std::make_unique<NBufferedPageLayout>(PageLayoutParameters(
                                            3, pageSize, alignment, alignment == 0 ? 0 : 16384)),
                                        selector, version, 1);
    }
    // What the adapter makes of everything sent so far.
    test::BlockStreamDecoder adapter() const {
        // Starts from an empty model on each call and replays the recorded blocks, so state sent
        // before a clear() is unknown to it.
        test::BlockStreamDecoder model;
        model.applyAll(writer.blockBytes());
        return model;
    }
    std::vector<std::uint8_t> opcodes() const {
        std::vector<std::uint8_t> all;
        // Byte 2 follows the two length bytes. For a block wrapped for the store this is the
        // wrapper's 0x80, not the inner opcode.
        for (const auto& block : writer.blocks)
            all.push_back(block.bytes[2]);
        return all;
    }

    // Order matters: members are built in this order, and factory takes writer and store, while
    // blockWriter is made from the others and is destroyed first.
    test::RecordingBufferSinkWriter writer;
    std::shared_ptr<TsTableSelector> selector;
    IfbAddressCalculatorImpl store;
    DefaultBlockWriterFactory factory;
    std::unique_ptr<BlockWriter> blockWriter;
};

TEST(BlockWriter, ConstructionSendsTheVersionExceptOnTindle) {
    test::AssertScope asserts;
    const Head pexa({4, 1});
    ASSERT_EQ(pexa.writer.blocks.size(), 1u);
    EXPECT_EQ(pexa.adapter().version, (std::array<std::uint8_t, 2>{4, 1}));
    EXPECT_EQ(pexa.writer.blocks[0].blockClass, 3u);
    const Head tindle({4, 2});
    EXPECT_TRUE(tindle.writer.blocks.empty());
    const Head korren({4, 3}, false, false, 4096);
    EXPECT_EQ(korren.writer.blocks.size(), 1u);
    EXPECT_EQ(asserts.count(), 0u);
    // Version 4.3 goes with a pitch alignment, and only it.
    const Head wrongKorren({4, 3});
    const Head wrongPexa({4, 1}, false, false, 4096);
    EXPECT_EQ(asserts.count(), 2u);
}

TEST(BlockWriter, CommitFrameSendsTheStateThatChangedThenTheTableSlots) {
    for (const StreamVersion version :
         {StreamVersion{4, 1}, StreamVersion{4, 2}, StreamVersion{4, 3}}) {
        Head head(version, false, false, version.minor == 3 ? 4096 : 0);
        head.writer.clear();
        head.blockWriter->setPixelFormat(1);
        head.blockWriter->setGeometry({8, 2}, {1920, 1088});
        head.blockWriter->commitFrame({90, 200, 90});
        // The first three tables switch to opcode 0x0D at minor version 2, the last two at 3, so
        // 4.2 sends a mix. Either opcode must decode to the built-in counts below.
        const std::uint8_t ac = version.minor >= 2 ? 0x0D : 0x09;
        const std::uint8_t rest = version.minor >= 3 ? 0x0D : 0x09;
        EXPECT_EQ(head.opcodes(),
                  (std::vector<std::uint8_t>{0x0B, ac, ac, ac, rest, rest, 0x0A, 0x0A}));
        const test::BlockStreamDecoder adapter = head.adapter();
        ASSERT_TRUE(adapter.configuration);
        EXPECT_EQ(adapter.configuration->format, 1);
        EXPECT_EQ(adapter.configuration->width, 1920);
        // NM32: without alignment (1920 up to 128, plus 128) x 4; with it 1920 x 4 up to 4096,
        // then the minimum pitch.
        EXPECT_EQ(adapter.configuration->stride, version.minor == 3 ? 16384 : 8192);
        for (int kind = 0; kind < 5; ++kind)
            EXPECT_EQ(adapter.codeCounts.at(kind), builtInCodeTables()[kind]);
        EXPECT_EQ(adapter.slots.size(), 2u);

        head.writer.clear();
        head.blockWriter->commitFrame({90});
        EXPECT_TRUE(head.writer.blocks.empty()); // a steady picture costs no control blocks
    }
}

TEST(BlockWriter, RejectedFramesResendWhatDiffersFromTheAcceptedState) {
    Head head({4, 1});
    head.blockWriter->setPixelFormat(2);
    head.blockWriter->setGeometry({8, 2}, {640, 480});
    head.blockWriter->setMode(3);
    head.blockWriter->commitFrame({50});
    // Fixes format 2, 640 x 480 and mode 3 as the accepted state that the rejections below are
    // measured against.
    head.blockWriter->acceptFrame();
    head.writer.clear();

    head.blockWriter->rejectFrame(); // nothing changed
    head.blockWriter->commitFrame({50});
    EXPECT_TRUE(head.writer.blocks.empty());

    head.blockWriter->setMode(4); // written at once
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x0B}));
    // Mode 4 was already sent, but the accepted state still has 3; the rejection makes the next
    // commit send the configuration again.
    head.blockWriter->rejectFrame();
    head.writer.clear();
    head.blockWriter->commitFrame({50});
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x0B}));

    // The state now equals the accepted one, so rejecting leaves nothing to resend, even though
    // mode 4 was sent in between.
    head.blockWriter->setMode(3); // back to the accepted mode
    head.blockWriter->rejectFrame();
    head.writer.clear();
    head.blockWriter->commitFrame({50});
    EXPECT_TRUE(head.writer.blocks.empty());

    head.blockWriter->setPixelFormat(2); // unchanged value, still sent
    head.blockWriter->commitFrame({50});
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x0B}));

    // The mask follows the channel; a channel other than 0 or 1 changes nothing.
    head.writer.clear();
    // One 0x0C results in all, and its class 1 shows that selecting channel 2 did not replace
    // channel 1.
    head.blockWriter->selectChannel(1);
    head.blockWriter->selectChannel(2);
    head.blockWriter->rejectFrame();
    head.blockWriter->commitFrame({50});
    ASSERT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x0C}));
    EXPECT_EQ(head.writer.blocks[0].blockClass, 1u);
}

TEST(BlockWriter, AFirstFrameRejectedBeforeAnyAcceptanceIsSentWhole) {
    Head head({4, 1});
    // With no accepted state to compare with, the rejection below makes the next commit send the
    // configuration, all five tables and the slot for 50 again. The version block is not repeated.
    head.blockWriter->commitFrame({50});
    head.blockWriter->rejectFrame();
    head.writer.clear();
    head.blockWriter->commitFrame({50});
    EXPECT_EQ(head.opcodes(),
              (std::vector<std::uint8_t>{0x0B, 0x09, 0x09, 0x09, 0x09, 0x09, 0x0A}));
}

TEST(BlockWriter, WritesTheFrameTableInRunsOf900Words) {
    Head head({4, 2}, false, true);
    // 1801 words make two full runs and one of a single word. Each value is 16 times its index, so
    // a misplaced run would show up in the adapter's memory.
    std::vector<std::uint32_t> values(1801);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint32_t>(i * 16);
    const std::uint32_t tableAddress = 0x4000;
    head.blockWriter->selectChannel(1);
    head.blockWriter->writeFrameTable(values, tableAddress, 2320, 3);
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0x82, 0x81, 0x82}));
    // A run has two length bytes, the opcode, five more header bytes and 900 * 4 = 3600 bytes of
    // words; the last run carries 4.
    const std::size_t sizes[] = {3 + 5 + 3600, 3 + 5 + 3600, 3 + 5 + 4, 8, 10, 8};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(head.writer.blocks[i].bytes.size(), sizes[i]) << i;
        EXPECT_EQ(head.writer.blocks[i].blockClass, 1u);
        EXPECT_EQ(head.writer.blocks[i].channel, 0u);
    }
    const test::BlockStreamDecoder adapter = head.adapter();
    // 0x80 also opens a store wrapper, so the opcode alone proves nothing; the empty address list
    // does, although this head has wrapping on.
    EXPECT_TRUE(adapter.storeAddresses.empty()); // plain blocks, never wrapped
    ASSERT_EQ(adapter.memory.size(), 1801u);
    EXPECT_EQ(adapter.memory.at(tableAddress + 3600), 900u * 16);
    EXPECT_EQ(adapter.memory.at(tableAddress + 7200), 1800u * 16);
    // Marker 2 comes before the table and 1 after it; the empty table below has them the other way
    // round, so the two calls cannot share one order.
    EXPECT_EQ(adapter.markers, (std::vector<std::uint8_t>{2, 1}));
    ASSERT_EQ(adapter.frameTables.size(), 1u);
    EXPECT_EQ(adapter.frameTables[0].tag, 3);
    EXPECT_EQ(adapter.frameTables[0].address, tableAddress);
    EXPECT_EQ(adapter.frameTables[0].bytes, 7204);

    head.writer.clear();
    head.blockWriter->writeEmptyFrameTable({}, tableAddress, 2320, 0);
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x82, 0x81, 0x82}));
    EXPECT_EQ(head.adapter().markers, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(head.adapter().frameTables[0].bytes, 0);
}

TEST(BlockWriter, AFrameTableLongerThanItsRoomIsRefusedUnwritten) {
    Head head({4, 2}, false, true);
    head.writer.clear();
    // 2560 x 1440 is 3600 tiles: more than a table of 2320 entries lists.
    const std::vector<std::uint32_t> values(3600, 4);
    EXPECT_THROW(head.blockWriter->writeFrameTable(values, 0, 2320, 0),
                 codec::ConformanceException);
    // Nor may the size field wrap, whatever room is claimed.
    const std::vector<std::uint32_t> many(16384, 4);
    // 16384 entries are 65,536 bytes, one more than a 16-bit size can hold, and the claimed room
    // of 20000 gets them past the room check.
    EXPECT_THROW(head.blockWriter->writeFrameTable(many, 0, 20000, 0), codec::ConformanceException);
    EXPECT_TRUE(head.writer.blocks.empty());
}

TEST(BlockWriter, PresentsAndPagesFollowThePageLayout) {
    Head head({4, 1});
    head.blockWriter->resetPages();
    // With three pages, present i shows page i mod 3; the last, i = 257, shows page 2. Going past
    // 256 also exercises the counter's wrap.
    for (int i = 0; i < 258; ++i)
        head.blockWriter->present();
    head.blockWriter->sendPages();
    const test::BlockStreamDecoder adapter = head.adapter();
    ASSERT_EQ(adapter.pages.size(), 2u);
    EXPECT_EQ(adapter.pages[0], (std::array<std::uint32_t, 2>{0, 0}));
    ASSERT_EQ(adapter.presents.size(), 258u);
    EXPECT_EQ(adapter.presents[0], (std::array<std::uint32_t, 3>{0, 1, 0}));
    EXPECT_EQ(adapter.presents[1], (std::array<std::uint32_t, 3>{pageSize, 1, 1}));
    EXPECT_EQ(adapter.presents[255][2], 255u);
    EXPECT_EQ(adapter.presents[256][2], 0u); // the counter wraps at 256
    EXPECT_EQ(adapter.presents[257][2], 1u);
    // 258 presents from page 2 come round to page 2 again; page 0 is drawn next.
    EXPECT_EQ(adapter.pages[1], (std::array<std::uint32_t, 2>{0, 2 * pageSize}));
}

TEST(BlockWriter, RawRectanglesFollowTheConfigurationTheyNeed) {
    Head head({4, 1});
    head.writer.clear();
    std::vector<std::uint8_t> pixels(8 * 4 * 2, 0x11);
    const sys::pixel::ConstFrameBuffer source{pixels.data(), 8 * 2, 8, 4, "NM16"};
    const sys::pixel::ConstFrameBuffer wrong{pixels.data(), 8 * 4, 4, 4, "XRGB"};
    EXPECT_THROW(head.blockWriter->sendRawRect({0, 0, 2, 2}, wrong), std::runtime_error);
    EXPECT_TRUE(head.writer.blocks.empty());

    head.blockWriter->selectChannel(1);
    // Leaves the configuration pending; the first rectangle sends it ahead of itself without a
    // commitFrame, and the second finds nothing left to send.
    head.blockWriter->setPixelFormat(0);
    head.blockWriter->sendRawRect({2, 1, 4, 3}, source);
    head.blockWriter->sendRawRect({0, 0, 1, 1}, source);
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x0B, 0x03, 0x03}));
    EXPECT_EQ(head.writer.blocks[0].blockClass, 3u);
    EXPECT_EQ(head.writer.blocks[1].blockClass, 1u);
    const test::BlockStreamDecoder adapter = head.adapter();
    ASSERT_EQ(adapter.rawRects.size(), 2u);
    EXPECT_EQ(adapter.rawRects[0].x, 2);
    EXPECT_EQ(adapter.rawRects[0].y, 1);
    EXPECT_EQ(adapter.rawRects[0].pixels, std::vector<std::uint8_t>(4 * 3 * 2, 0x11));
}

TEST(BlockWriter, NullBlocksLeaveThePlainBlocksAlone) {
    Head head({4, 1}, true);
    head.blockWriter->commitFrame({7});
    head.blockWriter->writeEmptyFrameTable({}, 0, 2320, 0);
    const std::vector<std::uint8_t> opcodes = head.opcodes();
    // The seven zeros are the configuration, five code tables and one slot. The version block and
    // the three frame table blocks keep their opcodes.
    EXPECT_EQ(opcodes, (std::vector<std::uint8_t>{0x08, 0, 0, 0, 0, 0, 0, 0, 0x82, 0x81, 0x82}));
}

TEST(BlockWriter, ForwardsFlushesAndTheirCompletion) {
    struct Recorder : sys::EventTemplate<sys::AsyncFlushEvent>::Handler {
        void handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source*,
                    const sys::AsyncFlushEvent& event) override {
            events.push_back(event);
        }
        std::vector<sys::AsyncFlushEvent> events;
    } recorder;
    Head head({4, 1});
    // Declared last, so it is destroyed before head and recorder, the two objects it connects.
    const sys::EventTemplate<sys::AsyncFlushEvent>::Listen listen(
        &recorder, &head.blockWriter->asyncFlushSource());
    head.writer.clear();
    // Seeing this non-zero status from all three calls shows that the writer's result is passed
    // through, not replaced.
    head.writer.status = -11;
    EXPECT_EQ(head.blockWriter->flush(), -11);
    EXPECT_EQ(head.blockWriter->flushAndWait(), -11);
    EXPECT_EQ(head.blockWriter->flushAsync({12, 34}), -11);
    // flush ends the transaction, flushAndWait is the call that reaches the writer's flush, and
    // flushAsync maps to asyncFlush.
    EXPECT_EQ(head.writer.calls,
              (std::vector<std::string>{"endTransaction", "flush", "asyncFlush"}));
    EXPECT_EQ(head.writer.tokens[0].frame, 12u);
    head.writer.source.notify({12, 0, 34});
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].first, 12u);
    EXPECT_EQ(recorder.events[0].second, 34u);
}

TEST(BlockWriter, ResendStartsTheAdapterOver) {
    Head head({4, 1});
    head.blockWriter->commitFrame({7, 8});
    head.writer.clear();
    // Sends the version and flushes it at once, then treats everything as unsent: the same commit
    // costs one configuration, five tables and two slots again.
    head.blockWriter->resend();
    head.blockWriter->commitFrame({7, 8});
    EXPECT_EQ(head.writer.calls,
              (std::vector<std::string>{"block", "flush", "block", "block", "block", "block",
                                        "block", "block", "block", "block"}));
    EXPECT_EQ(head.opcodes(), (std::vector<std::uint8_t>{0x08, 0x0B, 9, 9, 9, 9, 9, 0x0A, 0x0A}));
}

// A whole frame of a frame-store head: state, slots and coded tiles in store blocks, then the
// frame table that lists them, read back by the adapter model.
TEST(BlockWriter, AFrameStoreFrameReadsBackWhole) {
    Head head({4, 2}, false, true);
    const auto profile = sharedProfile();
    head.store.resetBuffer();
    const std::uint32_t table = head.store.reserveTable(2320);
    head.blockWriter->setPixelFormat(1);
    head.blockWriter->setGeometry({8, 2}, {128, 32});
    head.blockWriter->commitFrame({64});
    profile->select(64);
    const TileEncoderFactory tiles(head.factory, 1, profile, head.selector, head.writer);
    const auto tile = tiles.create(2, 0);
    std::memset(tile->coefficientBuffer(), 0, 6144);
    std::memset(tile->countArray(), 63, 48);
    // Encoded out of key order, so the listing has to sort: sent as (64, 16), (0, 0), (64, 0),
    // listed by y and then x.
    for (const auto& [x, y] : std::vector<std::array<int, 2>>{{64, 16}, {0, 0}, {64, 0}})
        ASSERT_TRUE(tile->encodeTile(x, y));
    head.store.listFrame();
    const std::vector<std::uint32_t> listed = head.store.addresses();
    head.blockWriter->acceptFrame();
    // Listing comes before the table is written, as it yields the addresses; the store's
    // commitFrame comes last, after the flush.
    head.blockWriter->writeFrameTable(listed, table, 2320, 0);
    head.blockWriter->flushAndWait();
    head.store.commitFrame();

    const test::BlockStreamDecoder adapter = head.adapter();
    ASSERT_EQ(adapter.tiles.size(), 3u);
    // Listed: the keyless control blocks in the order sent, then the tiles by key.
    ASSERT_EQ(adapter.storeAddresses.size(), 6u + 1 + 3);
    // Configuration and five tables, one slot and three tiles make 10 store blocks. At 4 bytes an
    // entry the table is 40 bytes.
    EXPECT_EQ(listed.size(), 10u);
    EXPECT_EQ(adapter.frameTables[0].bytes, 40);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(adapter.memory.at(table + 4 * i), adapter.storeAddresses[i]);
    EXPECT_EQ(adapter.memory.at(table + 4 * 7), adapter.storeAddresses[8]); // key (0, 0)
    EXPECT_EQ(adapter.memory.at(table + 4 * 8), adapter.storeAddresses[9]); // key (64, 0)
    EXPECT_EQ(adapter.memory.at(table + 4 * 9), adapter.storeAddresses[7]); // key (64, 16)
    EXPECT_EQ(head.writer.calls.back(), "flush");
}

} // namespace
} // namespace vx::nazo::vx3::encoder
