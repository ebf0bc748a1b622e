/*
 * Checks difference coding of sample spans byte by byte: the code words, the decoder table that
 * reads them back, and the renderers that turn spans into commands. drawnBy draws a span into a
 * RenderBench and returns the bytes sent since the previous call as hex text, so successive draws
 * on one bench see only their own output. Tests with a cache also compare what the renderer left
 * in it, while the decoder round trip replays its commands into the bench's model and reads the
 * samples back.
 */
#include "core/legacy/render/DiffRenderers.h"
#include "core/legacy/render/DecoderTable.h"
#include "core/legacy/render/RenderModeFactories.h"
#include "core/legacy/tests/LegacyTestSupport.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace vx::nazo;
using namespace vx::nazo::test;

namespace diff_renderers_test {

// A span with one step in it. The 8-bit code spends 9 bits on the first 10, 9 zero bits on its
// repeats, 9 bits on the step of 1 and 13 zero bits after it: 40 bits, the five bytes 15 00 0C 00
// 00 expected below.
std::vector<std::uint8_t> tenTensFourteenElevens() {
    std::vector<std::uint8_t> span(10, 10);
    span.insert(span.end(), 14, 11);
    return span;
}

// Commits `bytes` filler bytes so that the writer's ring position is where a case wants it.
void fillRing(RenderBench& bench, std::size_t bytes) {
    // The filler stays in the output, so these cases drop it again with after().
    std::memset(bench.writer.writePointer(), 0xEE, bytes);
    bench.writer.commit(bytes);
}

std::string after(const std::vector<std::uint8_t>& bytes, std::size_t skip) {
    return hexText(
        std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end()));
}

template <class Mode, class T>
std::string drawnBy(Mode& mode, const std::vector<T>& span, RenderBench& bench,
                    std::uint32_t address = 0x100) {
    mode.drawSpan(address, static_cast<std::int32_t>(span.size()), span.data(), bench.writer);
    return hexText(bench.sent());
}

} // namespace diff_renderers_test

using namespace diff_renderers_test;

TEST(CodeTables, EightBitRuleAnd16BitRowsAndNegationsOfEqualLength) {
    EXPECT_EQ(code8(0).length, 1u);
    // A nonzero 8-bit difference is a 1 bit with the difference above it: 0x80 << 1 | 1 = 0x101,
    // nine bits. Zero costs one bit.
    EXPECT_EQ(code8(0x80).bits, 0x101u);
    EXPECT_EQ(code8(0x80).length, 9u);
    struct Row {
        std::uint16_t d;
        const char* bits;
    };
    for (const Row& row :
         {Row{1, "110100"}, Row{0xFFFF, "111100"}, Row{0x20, "10000"}, Row{0xFFE0, "10100"},
          Row{0x800, "110000"}, Row{0xF800, "111000"}, Row{0x821, "100011"}, Row{0x801, "1001010"},
          Row{2, "1101111101000"}, Row{3, "1101111110000000100"}}) {
        const Code code = code16(row.d);
        std::string sent;
        // Bits are sent from the lowest up, so the strings above read in sending order, not as
        // binary numbers.
        for (std::uint32_t i = 0; i < code.length; ++i)
            sent += (code.bits >> i & 1) != 0 ? '1' : '0';
        EXPECT_EQ(sent, row.bits) << row.d;
    }
    std::uint32_t longest = 0;
    for (std::uint32_t d = 0; d < 65536; ++d) {
        // A difference and its negation, such as 1 and 0xFFFF, must cost the same. For d = 0 the
        // cast turns 0x10000 back into 0, so that entry is compared with itself.
        ASSERT_EQ(code16(static_cast<std::uint16_t>(d)).length,
                  code16(static_cast<std::uint16_t>(0x10000 - d)).length)
            << d;
        longest = std::max(longest, code16(static_cast<std::uint16_t>(d)).length);
    }
    EXPECT_EQ(longest, 31u);
}

TEST(CodeTables, TwentyEqualSamplesThenTenOneHigherMakeTheBoardsStream) {
    RenderBench bench;
    DiffMode<std::uint16_t> mode;
    std::vector<std::uint16_t> span(20, 0x1234);
    span.insert(span.end(), 10, 0x1235);
    // 0x1E is the count of 30. The byte 0x0B, read from its low bit, begins with 110100, the code
    // for the step from 0x1234 to 0x1235.
    EXPECT_EQ(drawnBy(mode, span, bench), "AF 78 00 01 00 1E F3 5F DE 0C 00 00 0B 00");
}

TEST(DecoderTable, TheFirstRecordsAreTheBoardsFixedStates) {
    struct Expected {
        std::uint16_t valueA;
        std::uint32_t wordA;
        std::uint16_t valueB;
        std::uint32_t wordB;
    };
    const Expected expected[] = {{0, 0x200, 0, 0x10},
                                 {0, 0x20200, 0, 0x20011},
                                 {0, 0x20212, 0, 0x20412},
                                 {0, 0x13, 1, 0x14},
                                 {0, 0x4, 0, 0x4}};
    const auto& records = decoderRecords();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(records[i].valueA, expected[i].valueA) << i;
        EXPECT_EQ(records[i].wordA, expected[i].wordA) << i;
        EXPECT_EQ(records[i].valueB, expected[i].valueB) << i;
        EXPECT_EQ(records[i].wordB, expected[i].wordB) << i;
    }
}

TEST(DecoderTable, EntriesCarryTheRecordsAndDecodeEveryDifference) {
    const std::vector<std::uint8_t> bytes = decoderTableBytes();
    ASSERT_EQ(bytes.size(), decoderTableSize);
    const auto& records = decoderRecords();
    for (std::size_t i = 0; i < decoderStateCount; ++i) {
        const DecoderRecord back = decoderRecordFromEntry(&bytes[i * decoderEntrySize]);
        ASSERT_EQ(back.valueA, records[i].valueA) << i;
        ASSERT_EQ(back.wordA, records[i].wordA) << i;
        ASSERT_EQ(back.valueB, records[i].valueB) << i;
        ASSERT_EQ(back.wordB, records[i].wordB) << i;
    }
    // Every 16-bit difference, coded and run through the uploaded decoder.
    RenderBench bench;
    std::uint8_t* p = bench.writer.reserve();
    const std::uint8_t head[] = {
        0xAF, 0xE0, decoderTableKey[0], decoderTableKey[1], decoderTableKey[2], decoderTableKey[3],
        0x02, 0x00};
    std::memcpy(p, head, sizeof(head));
    std::memcpy(p + sizeof(head), bytes.data(), bytes.size());
    bench.writer.commit(sizeof(head) + bytes.size());
    // The model needs the table before it can decode the coded commands drawn below, so the upload
    // is replayed first.
    bench.replay();
    DiffMode<std::uint16_t> mode;
    std::vector<std::uint16_t> samples(65536);
    std::uint16_t value = 0;
    // A running sum modulo 65536 (0, 1, 3, 6, 10 and so on), so sample d differs from the one
    // before it by exactly d.
    for (std::uint32_t d = 0; d < 65536; ++d)
        samples[d] = value = static_cast<std::uint16_t>(value + d);
    mode.drawSpan(0, 65536, samples.data(), bench.writer);
    bench.replay();
    for (std::uint32_t i = 0; i < 65536; ++i)
        ASSERT_EQ(bench.model.sampleAt(2 * i), samples[i]) << i;
}

TEST(DiffRenderers, CodeSpansOrFallBackToRaw) {
    RenderBench bench;
    DiffMode<std::uint8_t> mode8;
    EXPECT_EQ(drawnBy(mode8, tenTensFourteenElevens(), bench), "AF 70 00 01 00 18 15 00 0C 00 00");
    // Four steps of 1 would take 4 * 9 = 36 bits, five bytes, against four raw ones, so the span
    // goes out raw under 0x60.
    EXPECT_EQ(drawnBy(mode8, std::vector<std::uint8_t>{1, 2, 3, 4}, bench),
              "AF 60 00 01 00 04 01 02 03 04");
    DiffMode<std::uint16_t> mode16;
    // A command holds at most 256 samples, with 256 written as 00. The other 44 (0x2C) start 512
    // bytes further on, at 0x300.
    const std::string split = drawnBy(mode16, std::vector<std::uint16_t>(300, 0x1000), bench);
    EXPECT_EQ(split.substr(0, 17), "AF 78 00 01 00 00");
    EXPECT_NE(split.find("AF 78 00 03 00 2C"), std::string::npos) << split;
    auto padded = createDiffRenderMode<std::uint8_t>(4, 3, nullptr);
    EXPECT_EQ(drawnBy(*padded, tenTensFourteenElevens(), bench), "AF 70 00 01 00 18 15 00 0C 00 00")
        << "only the Dunmo renderers pad";
}

TEST(DiffRenderers, DunmoCommandsRespectRingBlocks) {
    {
        RenderBench bench(512);
        DiffModeDunmo<std::uint8_t, 1, 1> mode(nullptr, 2);
        EXPECT_EQ(drawnBy(mode, tenTensFourteenElevens(), bench),
                  "AF 20 FF 00 AF 70 00 01 00 18 15 00 0C 00 00 00");
    }
    {
        RenderBench bench(64);
        DiffModeDunmo<std::uint8_t, 1, 1> mode(nullptr, 2);
        // Twelve of the 64 ring bytes are left. The first command carries one sample in nine bytes
        // and ends at 61; AF 20 FF 00 then crosses the end with its last byte at position 0, so
        // the second command starts at 1. Its six header bytes and 27 code bits (four bytes) bring
        // the position to 11.
        fillRing(bench, 52);
        const std::vector<std::uint8_t> span = {1, 2, 3, 4};
        mode.drawSpan(0x100, 4, span.data(), bench.writer);
        EXPECT_EQ(bench.writer.ringPosition(), 1u + 6 + 4);
        EXPECT_EQ(after(bench.sent(), 52).substr(0, 3 * 19 - 1),
                  "AF 70 00 01 00 01 03 00 00 AF 20 FF 00 AF 70 00 01 01 03");
    }
    {
        RenderBench bench(64);
        DiffModeDunmo<std::uint8_t, 1, 0> mode(nullptr, 2);
        // Sixteen bytes remain before the ring ends. The first 16 samples need 9 + 9 + 9 + 5 = 32
        // bits, so header and codes take ten bytes and zeros fill the other six. The last 8
        // samples then open a new command at position 0.
        fillRing(bench, 48);
        const std::string text = after(hex(drawnBy(mode, tenTensFourteenElevens(), bench)), 48);
        EXPECT_EQ(text.substr(0, 17), "AF 70 00 01 00 10");
        EXPECT_EQ(text.substr(33, 15 + 17), "00 00 00 00 00 AF 70 00 01 10 08") << text;
    }
    RenderBench bench;
    // This mode and `coded` below differ only in the last template argument: with 0 the short span
    // falls back to raw, with 1 it stays coded although that is longer.
    DiffModeDunmo<std::uint8_t, 1, 0> raw(nullptr, 2);
    EXPECT_EQ(drawnBy(raw, std::vector<std::uint8_t>{1, 2, 3, 4}, bench),
              "AF 60 00 01 00 04 01 02 03 04");
    RenderBench fresh;
    DiffModeDunmo<std::uint8_t, 1, 1> coded(nullptr, 2);
    EXPECT_EQ(drawnBy(coded, std::vector<std::uint8_t>{1, 2, 3, 4}, fresh).substr(0, 17),
              "AF 20 FF 00 AF 70");
}

TEST(DiffRenderers, FourToOneFormsCodeOneSampleInFour) {
    const std::vector<std::uint8_t> span = {10, 20, 30, 40, 50, 60, 70};
    RenderBench bench;
    DiffRenderer411 pirra(bench.cache.data());
    // The count is rounded up from 7 to 8 and one byte is sent for each group of four: 10, then 50
    // - 10 = 40 (0x28). The cache is filled for all eight.
    EXPECT_EQ(drawnBy(pirra, span, bench, 0x4000), "AF 73 00 40 00 08 0A 28");
    EXPECT_EQ(hexText({bench.cache.begin() + 0x4000, bench.cache.begin() + 0x4009}),
              "0A 0A 0A 0A 32 32 32 32 00");
    RenderBench dunmoBench;
    DiffRenderer411Dunmo<0, 0> dunmo(dunmoBench.cache.data(), 0);
    // Here the count stays 7 and the differences are bit-coded: 9 bits for 10, three zeros, 9 bits
    // for the step of 40 and two zeros, 23 bits in three bytes. The cache gets exactly seven
    // samples.
    EXPECT_EQ(drawnBy(dunmo, span, dunmoBench, 0x4000), "AF 70 00 40 00 07 15 10 05");
    EXPECT_EQ(hexText({dunmoBench.cache.begin() + 0x4000, dunmoBench.cache.begin() + 0x4008}),
              "0A 0A 0A 0A 32 32 32 00");
}

TEST(DiffRenderers, TrimmingSendsTheChangedMiddleOfEachWindow) {
    RenderBench bench;
    TopTailCacheRenderer<std::uint8_t, RAWRenderer<std::uint8_t>, 1, 256> mode(bench.cache.data());
    std::vector<std::uint8_t> span(600, 0);
    // Each window of 256 samples is trimmed on its own. Samples 300 and 301 lie in the second,
    // which therefore sends two samples at 0x100 + 300 = 0x22C.
    for (const int at : {5, 300, 301, 590})
        span[static_cast<std::size_t>(at)] = 7;
    EXPECT_EQ(drawnBy(mode, span, bench),
              "AF 60 00 01 05 01 07 AF 60 00 02 2C 02 07 07 AF 60 00 03 4E 01 07");
    EXPECT_EQ(mode.lastAddress(), 0x100 + 590);
    EXPECT_EQ(mode.lastCount(), 1);
    EXPECT_EQ(drawnBy(mode, span, bench), "");
    EXPECT_EQ(mode.lastCount(), 0);
}

TEST(DiffRenderers, AdaptiveRowsBecomeCopiesWhenTheyCostMoreThanTheQualityAllows) {
    std::mt19937 random(7);
    std::vector<std::uint8_t> rows(4 * 40);
    // The fixed seed repeats the same rows on each run, and adding 1 keeps every sample nonzero,
    // so each row differs from the zeroed cache in all 40 places.
    for (std::uint8_t& sample : rows)
        sample = static_cast<std::uint8_t>(1 + random() % 255);
    {
        RenderBench bench;
        DiffCacheModeAdaptive<std::uint8_t> mode(bench.cache.data());
        mode.setQuality(32);
        EXPECT_EQ(mode.budget(), 4000);
        // Rows 0 and 2 go out raw, while rows 1 and 3 become copies of the row above, so the
        // adapter receives the neighbour's samples in place of the given ones.
        mode.drawRows(0x1000, 0x100, 40, 4, rows.data(), 40, bench.writer);
        const std::string text = hexText(bench.sent());
        const std::string raw0 = "AF 60 00 10 00 28 " + hexText({rows.begin(), rows.begin() + 40});
        const std::string raw2 =
            "AF 60 00 12 00 28 " + hexText({rows.begin() + 80, rows.begin() + 120});
        EXPECT_EQ(text,
                  raw0 + " AF 62 00 11 00 28 00 10 00 " + raw2 + " AF 62 00 13 00 28 00 12 00");
    }
    {
        RenderBench bench;
        DiffCacheModeAdaptive<std::uint8_t> mode(bench.cache.data());
        mode.setQuality(64);
        mode.drawRows(0x1000, 0x100, 40, 4, rows.data(), 40, bench.writer);
        EXPECT_EQ(bench.sent().size(), 4u * 46) << "cost must exceed the allowance";
    }
    struct RunCase {
        std::vector<int> changes;
        const char* copy;
    };
    for (const RunCase& c : {RunCase{{3, 18}, "AF 62 00 11 03 10 00 10 03"},
                             RunCase{{3, 17}, "AF 62 00 11 03 0F 00 10 03"},
                             RunCase{{3, 18, 19, 20}, "AF 62 00 11 03 12 00 10 03"}}) {
        RenderBench bench;
        DiffCacheModeAdaptive<std::uint8_t> mode(bench.cache.data());
        mode.setQuality(32);
        std::vector<std::uint8_t> two(rows.begin(), rows.begin() + 80);
        std::fill(two.begin() + 40, two.end(), 0);
        // The rest of the second row is zero like the cache, so the changed range runs from the
        // first listed column to the last. For {3, 18} the copy covers 18 - 3 + 1 = 16 samples at
        // 0x1103, taken from the same column one row up.
        for (const int column : c.changes)
            two[static_cast<std::size_t>(40 + column)] = 1;
        mode.drawRows(0x1000, 0x100, 40, 2, two.data(), 40, bench.writer);
        const std::string text = hexText(bench.sent());
        EXPECT_EQ(text.substr(text.size() - 26), c.copy) << text;
    }
}

TEST(DiffRenderers, FactoryTakesOnlyTheDifferenceKinds) {
    for (const std::int32_t kind : {0, 3, 6, -1}) {
        try {
            createDiffRenderMode<std::uint8_t>(kind, 0, nullptr);
            ADD_FAILURE() << kind;
        } catch (const vx::sys::ErrorCodeException& error) {
            EXPECT_EQ(error.getCode(), 6);
        }
    }
}
