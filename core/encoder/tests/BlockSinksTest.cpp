/*
 * Exercises the sinks that DefaultBlockWriterFactory hands out and the commands that write
 * themselves into a sink. A sink test opens a block with begin, appends bytes and closes it with
 * end, whose result tells whether the block was sent; the recording writer then shows the bytes,
 * class and channel that came out. With a store, end also wraps the block and takes store space,
 * which is read back after listFrame. The command tests write into a MemoryBlockSink, and some
 * feed the bytes to a BlockStreamDecoder, so that a reader checks the layout too.
 */
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/blocks/RawRectCommand.h"
#include "core/encoder/blocks/StateCommands.h"
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/MemoryBlockSink.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using test::RecordingBufferSinkWriter;

// A block of `total` bytes (length field included): opcode 0x7F and filler.
bool writeBlockOfSize(BlockSink& sink, std::size_t total, std::uint32_t blockClass = 0) {
    sink.begin(blockClass);
    sink.putU8(0x7F);
    // The sink supplies the two length bytes and the opcode is byte 2, so filler starts at 3 and
    // each filler byte equals its own position modulo 256. A 10-byte block therefore ends with 9
    // at index 9.
    for (std::size_t i = 3; i < total; ++i)
        sink.putU8(static_cast<std::uint8_t>(i));
    return sink.end(0xFFFFFFFF);
}

TEST(BufferBlockSink, SendsBlocksUpToTheLimitWithTheirLength) {
    test::AssertScope asserts;
    RecordingBufferSinkWriter writer;
    const DefaultBlockWriterFactory factory(writer, false, false, nullptr);
    const auto sink = factory.createSink(5);
    EXPECT_TRUE(writeBlockOfSize(*sink, 3940, 3));
    ASSERT_EQ(writer.blocks.size(), 1u);
    const auto& block = writer.blocks[0];
    EXPECT_EQ(block.bytes.size(), 3940u);
    // The length field is little-endian and leaves out its own two bytes: 3940 - 2 = 3938.
    EXPECT_EQ(block.bytes[0] | block.bytes[1] << 8, 3938);
    EXPECT_EQ(block.channel, 5u);
    EXPECT_EQ(block.blockClass, 3u);
    EXPECT_EQ(writer.acquiredSizes[0], 6144u);

    // 3941 bytes still fit the 6144 acquired above, so this refusal comes from the send limit of
    // 3940 and raises no assertion, unlike the 6145 below.
    EXPECT_FALSE(writeBlockOfSize(*sink, 3941));
    EXPECT_EQ(writer.blocks.size(), 1u);
    EXPECT_EQ(asserts.count(), 0u);
    // Past the room lent: not sent, and reported.
    EXPECT_FALSE(writeBlockOfSize(*sink, 6145));
    EXPECT_EQ(writer.blocks.size(), 1u);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(BufferBlockSink, SendNullBlocksNullsConfiguredSinksOnly) {
    RecordingBufferSinkWriter writer;
    const DefaultBlockWriterFactory factory(writer, true, false, nullptr);
    writeBlockOfSize(*factory.createSink(2), 10);
    writeBlockOfSize(*factory.createSink(), 10);
    writeBlockOfSize(*factory.createPlainSink(), 10);
    ASSERT_EQ(writer.blocks.size(), 3u);
    EXPECT_EQ(writer.blocks[0].bytes[2], 0);
    EXPECT_EQ(writer.blocks[0].channel, 2u);
    EXPECT_EQ(writer.blocks[1].bytes[2], 0);
    EXPECT_EQ(writer.blocks[2].bytes[2], 0x7F);
    // Only the opcode changes.
    EXPECT_EQ(writer.blocks[0].bytes.size(), 10u);
    EXPECT_EQ(writer.blocks[0].bytes[9], 9);
}

TEST(StoreBlockSink, PadsTheInnerBlockAndStoresItUnderItsKey) {
    for (const bool nulling : {false, true}) {
        RecordingBufferSinkWriter writer;
        IfbAddressCalculatorImpl store(3'145'728);
        const DefaultBlockWriterFactory factory(writer, nulling, true, &store);
        const auto sink = factory.createSink(1);
        // These 16 bytes move the block under test to address 16, so a sink that wrote a fixed
        // address of 0 would be caught.
        store.allocate(16, -1); // something stored before
        sink->begin(1);
        sink->putU8(0x0C); // a 5-byte inner block: length, opcode, two body bytes
        sink->putU16(0xBEEF);
        ASSERT_TRUE(sink->end((7u << 16) | 64));
        ASSERT_EQ(writer.blocks.size(), 1u);
        const auto& bytes = writer.blocks[0].bytes;
        const test::StreamBlock block = test::parseBlock(bytes);
        EXPECT_EQ(block.opcode, 0x80);
        EXPECT_EQ(block.storeAddress, 16u);
        EXPECT_EQ(block.storedBytes, 8u);
        // The inner length covers the padding: 5 bytes grow to 8, and 8 - 2 = 6. Without padding
        // the field would read 3.
        EXPECT_EQ(block.inner[0] | block.inner[1] << 8, 6);
        EXPECT_EQ(block.inner[2], nulling ? 0 : 0x0C);
        EXPECT_EQ(block.inner[3] | block.inner[4] << 8, 0xBEEF);
        // The padding after the inner block's 5 bytes is zeros, whatever the buffer held.
        ASSERT_EQ(bytes.size(), 16u);
        // The wrapper takes 8 bytes and the inner block 5, so padding fills indices 13 to 15 and
        // the whole comes to 16.
        for (std::size_t at = 13; at < 16; ++at)
            EXPECT_EQ(bytes[at], 0) << at;
        EXPECT_EQ(writer.blocks[0].blockClass, 1u);
        store.listFrame();
        EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{0, 16}));
        EXPECT_EQ(store.sizes(), (std::vector<std::uint32_t>{16, 8}));
    }
}

TEST(StoreBlockSink, ABlockThatCannotBeSentTakesNoStoreSpace) {
    RecordingBufferSinkWriter writer;
    IfbAddressCalculatorImpl store(1 << 20);
    const DefaultBlockWriterFactory factory(writer, false, true, &store);
    const auto sink = factory.createSink();
    // 8 header bytes + 3933 inner bytes: one over.
    sink->begin(0);
    // The sink adds two length bytes itself, hence the - 2; the first byte put serves as the
    // opcode.
    for (int i = 0; i < 3933 - 2; ++i)
        sink->putU8(1);
    EXPECT_FALSE(sink->end(0xFFFFFFFF));
    sink->begin(0);
    for (int i = 0; i < 3932 - 2; ++i)
        sink->putU8(1);
    // 3932 is already a multiple of 4 and gets no padding, so 8 + 3932 = 3940 lands exactly on the
    // limit.
    EXPECT_TRUE(sink->end(0xFFFFFFFF));
    EXPECT_EQ(writer.blocks.size(), 1u);
    EXPECT_EQ(writer.blocks[0].bytes.size(), 3940u);
    store.listFrame();
    // A single entry shows that the refused block left no allocation behind.
    EXPECT_EQ(store.sizes(), (std::vector<std::uint32_t>{3932}));
}

TEST(StoreBlockSink, AFullStoreAbandonsTheBlockAndPassesTheError) {
    RecordingBufferSinkWriter writer;
    IfbAddressCalculatorImpl store(16);
    const DefaultBlockWriterFactory factory(writer, false, true, &store);
    const auto sink = factory.createSink();
    // Eight of the 16 bytes are taken, and the block below needs 12 (two length bytes and ten
    // put), so the allocation inside end must fail.
    store.allocate(8, -1);
    sink->begin(0);
    for (int i = 0; i < 10; ++i)
        sink->putU8(1);
    EXPECT_THROW(sink->end(0xFFFFFFFF), codec::ConformanceException);
    EXPECT_TRUE(writer.blocks.empty());
    // The sink is usable again, once there is room.
    store.commitFrame();
    sink->begin(0);
    sink->putU8(1);
    EXPECT_TRUE(sink->end(0xFFFFFFFF));
    EXPECT_EQ(writer.blocks.size(), 1u);
}

TEST(DefaultBlockWriterFactory, WrappingWithoutAStoreFallsBackToPlainBlocks) {
    test::AssertScope asserts;
    RecordingBufferSinkWriter writer;
    const DefaultBlockWriterFactory factory(writer, false, true, nullptr);
    // Reported once, where the head is set up, not for every sink of every frame.
    for (std::uint32_t channel = 0; channel < 4; ++channel)
        writeBlockOfSize(*factory.createSink(channel), 10);
    EXPECT_EQ(asserts.count(), 0u);
    ASSERT_EQ(writer.blocks.size(), 4u);
    for (const auto& block : writer.blocks)
        EXPECT_EQ(block.bytes[2], 0x7F);
}

TEST(StateCommands, WriteTheirBodiesAsTheAdapterReadsThem) {
    test::MemoryBlockSink sink;
    ConfigurationCommand configuration;
    configuration.fields.formatA = configuration.fields.formatB = 3;
    configuration.fields.modeA = configuration.fields.modeB = 5;
    configuration.fields.width = 1920;
    configuration.fields.height = 1080;
    configuration.fields.stride = 8192;
    configuration.fields.geometryFirst = 99; // never sent
    ASSERT_TRUE(configuration.write(sink));
    // Multi-byte fields are little-endian: 1920 = 0x0780 goes out as 0x80, 7 and 8192 = 0x2000 as
    // 0, 0x20. The leading 24 is the 26 bytes less the length field. Comparing whole vectors also
    // shows that 99 appears nowhere.
    const std::vector<std::uint8_t> expected = {
        24, 0, 0x0B, 4, 4,    3, 3, 0,           // length, opcode, constants, 0
        3,  5, 0x80, 7, 0x38, 4, 0, 0x20,        // format, mode, 1920, 1080, 8192
        3,  5, 0x80, 7, 0x38, 4, 0, 0x20, 0, 0}; // again, then 0 and the flags
    EXPECT_EQ(sink.sent[0], expected);
    EXPECT_EQ(sink.sent[0].size() - 3, 23u);
    EXPECT_EQ(sink.blockClasses[0], 3u);
    EXPECT_FALSE(configuration.dirty);

    test::BlockStreamDecoder model;
    model.apply(sink.sent[0]);
    ASSERT_TRUE(model.configuration);
    EXPECT_EQ(model.configuration->stride, 8192);

    sink.clear();
    ASSERT_TRUE(CanonicalCodeTableCommand(2, {1, 1}).write(sink));
    const auto& canonical = sink.sent[0];
    ASSERT_EQ(canonical.size(), 3u + 1 + 24 * 8);
    // Skips the length, opcode and kind byte (4 bytes in all) and copies with memcpy, since
    // reading a uint32_t through a byte pointer would break the aliasing rules. Words 0 to 23 form
    // the first run, 24 to 47 the second.
    const auto word = [&](int i) {
        std::uint32_t value;
        std::memcpy(&value, canonical.data() + 4 + 4 * i, 4);
        return value;
    };
    EXPECT_EQ(canonical[3], 2);
    // Counts {1, 1} mean one code of length 1 and one of length 2, canonically 0 and 10. The words
    // fit that: 1 and 3 are one past the last code of each length, 0 and 1 the number of shorter
    // codes.
    EXPECT_EQ(word(0), 1u);
    EXPECT_EQ(word(1), 3u);
    EXPECT_EQ(word(24), 0u);
    EXPECT_EQ(word(25), 1u);
    for (int i = 2; i < 24; ++i) {
        EXPECT_EQ(word(i), 0u);
        EXPECT_EQ(word(24 + i), 0u);
    }
    // The canonical form carries the same code lengths as the counts.
    for (int kind = 0; kind < 5; ++kind) {
        // This empties sent, so canonical and word must not be used from here on.
        sink.clear();
        CanonicalCodeTableCommand(static_cast<std::uint8_t>(kind), builtInCodeTables()[kind])
            .write(sink);
        model.apply(sink.sent[0]);
        EXPECT_EQ(model.codeCounts[kind], builtInCodeTables()[kind]) << kind;
    }
}

TEST(StateCommands, ACodeTableOfMoreThan24EntriesIsReportedAndCut) {
    test::AssertScope asserts;
    const CodeTable long_(25, 1);
    CodeTableCommand plain(4, long_);
    EXPECT_EQ(plain.table.size(), 24u);
    CanonicalCodeTableCommand canonical(4, long_);
    EXPECT_EQ(asserts.count(), 2u);
    test::MemoryBlockSink sink;
    plain.write(sink);
    // Six bytes precede the entries, which take two each: 6 + 24 * 2 = 54. Byte 4 carries the
    // count after the cut, so it agrees with what follows.
    EXPECT_EQ(sink.sent[0].size(), 6u + 48);
    EXPECT_EQ(sink.sent[0][4], 24);
}

TEST(RawRectCommand, ConvertsNothingAndSendsEachDmaFormatAsItLies) {
    // White in every DMA format: the word of NM16 is 65,535, each NM30 channel 1,023.
    struct Case {
        const char* fourcc;
        std::vector<std::uint8_t> pixel;
    };
    const Case cases[] = {
        {"NM16", {0xFF, 0xFF}},
        {"NM32", {0xFF, 0xFF, 0xFF, 0x00}},
        {"NM24", {0xFF, 0xFF, 0xFF}},
        {"NM30", {0xFF, 0xFF, 0xFF, 0x3F}},
    };
    // The index doubles as the format number the command is expected to derive from the fourCC, so
    // the order of the cases matters.
    for (std::uint8_t format = 0; format < 4; ++format) {
        const Case& c = cases[format];
        const int bpp = static_cast<int>(c.pixel.size());
        // A 4 x 3 source; the rectangle {1, 1, 2, 2} is white, the rest black.
        std::vector<std::uint8_t> pixels(4 * 3 * bpp, 0);
        for (int y = 1; y < 3; ++y)
            for (int x = 1; x < 3; ++x)
                std::memcpy(&pixels[(y * 4 + x) * bpp], c.pixel.data(), bpp);
        const sys::pixel::ConstFrameBuffer source{pixels.data(), 4 * bpp, 4, 3, c.fourcc};
        RawRectCommand command;
        command.setSource(source, {1, 1, 2, 2});
        test::MemoryBlockSink sink;
        ASSERT_TRUE(command.write(sink)) << c.fourcc;
        test::BlockStreamDecoder model;
        model.apply(sink.sent[0]);
        ASSERT_EQ(model.rawRects.size(), 1u);
        const auto& rect = model.rawRects[0];
        EXPECT_EQ(rect.format, format);
        EXPECT_EQ(rect.x, 1);
        EXPECT_EQ(rect.width, 2);
        EXPECT_EQ(rect.height, 2);
        // The rectangle travels packed: 2 x 2 pixels with no trace of the source's pitch of four
        // pixels. A wrong offset or pitch would pull black bytes in.
        std::vector<std::uint8_t> white;
        for (int i = 0; i < 4; ++i)
            white.insert(white.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(rect.pixels, white) << c.fourcc;
    }
    std::uint8_t pixel[4] = {};
    const sys::pixel::ConstFrameBuffer xrgb{pixel, 4, 1, 1, "XRGB"};
    RawRectCommand command;
    try {
        command.setSource(xrgb, {0, 0, 1, 1});
        FAIL() << "XRGB accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown fourCC");
    }
}

TEST(RawRectCommand, APictureTooLargeForOneBlockIsNotSent) {
    std::vector<std::uint8_t> pixels(64 * 16 * 4, 0);
    const sys::pixel::ConstFrameBuffer source{pixels.data(), 64 * 4, 64, 16, "NM32"};
    RawRectCommand command;
    command.setSource(source, {0, 0, 64, 16}); // 4096 bytes of pixels
    test::MemoryBlockSink sink;
    EXPECT_FALSE(command.write(sink));
    EXPECT_TRUE(sink.sent.empty());
    command.setSource(source, {0, 0, 32, 16});
    EXPECT_TRUE(command.write(sink));
}

} // namespace
} // namespace vx::nazo::vx3::encoder
