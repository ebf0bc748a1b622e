/*
 * Checks the tables that tile coding rests on, from quantiser steps to the bits of each code. The
 * step tests derive luma and chroma tables from a quality. The code tests start from a
 * `CodeTable`, whose entry i counts the codes of length i + 1, check that it is complete, and then
 * turn it into a codebook through a symbol mapping and a style. The tests share no state and can
 * run in any order.
 */
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tables/PrefixCodebook.h"
#include "core/encoder/tables/StepTable.h"
#include "core/encoder/tables/SymbolMapping.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

TEST(StepTable, RowsOfTheLumaAndChromaRule) {
    // The steps stand in the order DC, three of level 3, a multiplier, three of level 2, a
    // multiplier, three of level 1. The multipliers are the 1s at indices 4 and 8.
    struct Row {
        int q;
        StepTable luma;
        StepTable chroma;
    };
    const Row rows[] = {
        {0,
         {64, 256, 256, 512, 1, 128, 128, 256, 1, 64, 64, 128},
         {64, 2048, 2048, 4096, 1, 2048, 2048, 4096, 1, 4096, 4096, 8192}},
        {64,
         {33, 78, 78, 156, 1, 33, 33, 65, 1, 16, 16, 33},
         {64, 367, 367, 733, 1, 367, 367, 733, 1, 733, 733, 1466}},
        {128,
         {21, 39, 39, 77, 1, 14, 14, 27, 1, 7, 7, 14},
         {64, 109, 109, 217, 1, 109, 109, 217, 1, 217, 217, 434}},
        {192,
         {17, 23, 23, 47, 1, 7, 7, 14, 1, 3, 3, 7},
         {64, 38, 38, 76, 1, 38, 38, 76, 1, 76, 76, 153}},
        {255,
         {16, 16, 16, 32, 1, 4, 4, 8, 1, 2, 2, 4},
         {64, 16, 16, 32, 1, 16, 16, 32, 1, 32, 32, 64}},
    };
    for (const Row& row : rows) {
        const QualityStepTables tables = qualityStepTables(static_cast<std::uint8_t>(row.q), false);
        EXPECT_EQ(tables.luma, row.luma) << "q " << row.q;
        EXPECT_EQ(tables.chroma, row.chroma) << "q " << row.q;
        // Without the reduction the quantiser uses the same steps as the plain tables; the two
        // part only when the second argument is true.
        EXPECT_EQ(tables.lumaQuantiser, row.luma) << "q " << row.q;
        EXPECT_EQ(tables.chromaQuantiser, row.chroma) << "q " << row.q;
    }
}

TEST(StepTable, EveryQualityKeepsTheVectorRulesAndItsRanges) {
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
    // end.
    for (int q = 0; q < 256; ++q) {
        const QualityStepTables tables = qualityStepTables(static_cast<std::uint8_t>(q), false);
        for (const StepTable& t : {tables.luma, tables.chroma}) {
            EXPECT_EQ(t[L3h], t[L3v]);
            EXPECT_EQ(t[L2h], t[L2v]);
            EXPECT_EQ(t[L1h], t[L1v]);
            EXPECT_EQ(t[M3], 1);
            EXPECT_EQ(t[M2], 1);
            EXPECT_GE(t[Dc], 16);
            EXPECT_LE(t[Dc], 64);
            for (int i : {L3h, L3d, L2h, L2d, L1h, L1d})
                EXPECT_GE(t[i], 2) << "q " << q;
        }
    }
}

// The first four quantiser steps, DC included, are quartered and rounded down, and the matching
// table then holds four times the result. Luma 78 gives 19 and 76; chroma 367 gives 91 and 364.
// Levels 2 and 1 stay as they are.
TEST(StepTable, ReductionQuartersTheLevel3StepsOfTheQuantiserOnly) {
    const QualityStepTables plain = qualityStepTables(64, false);
    const QualityStepTables reduced = qualityStepTables(64, true);
    // Luma 33, 78, 78, 156 and chroma 64, 367, 367, 733.
    EXPECT_EQ(reduced.luma, (StepTable{32, 76, 76, 156, 1, 33, 33, 65, 1, 16, 16, 33}));
    EXPECT_EQ(reduced.lumaQuantiser, (StepTable{8, 19, 19, 39, 1, 33, 33, 65, 1, 16, 16, 33}));
    EXPECT_EQ(reduced.chroma, (StepTable{64, 364, 364, 732, 1, 367, 367, 733, 1, 733, 733, 1466}));
    EXPECT_EQ(reduced.chromaQuantiser,
              (StepTable{16, 91, 91, 183, 1, 367, 367, 733, 1, 733, 733, 1466}));
    EXPECT_EQ(plain.luma[L2h], reduced.luma[L2h]);
}

TEST(StepTable, ClassStepsAreSixteenBitProducts) {
    // Ten results come from twelve entries because the multipliers are folded in. The first four
    // steps take both multipliers, level 2 takes one (7 * 256 = 1792, 9 * 256 = 2304) and level 1
    // takes none.
    const StepTable t = {300, 400, 400, 500, 256, 7, 7, 9, 256, 3, 3, 5};
    // m3 x m2 = 65536 wraps to 0; m2 alone stays 256.
    EXPECT_EQ(classSteps(t),
              (std::array<std::uint16_t, 10>{0, 0, 0, 0, 1792, 1792, 2304, 3, 3, 5}));
}

TEST(CodeTable, CompletenessCases) {
    struct Case {
        CodeTable counts;
        bool complete;
    };
    // A table is complete when its codes use up the whole code space. For {0, 3, 2}, length 2
    // offers 4 codes and 3 are taken; the one left open splits into 2 at length 3, and both are
    // taken. {1, 1} leaves one open, while {3} and {0, 5} ask for more than there are.
    const Case cases[] = {
        {{2}, true},
        {{0, 3, 2}, true},
        {{1, 1, 2}, true},
        {{3}, false},
        {{1, 1}, false},
        {{0, 5}, false},
        {{}, false},
        // The open count reaches 65536 after sixteen empty lengths: a 16-bit counter would read
        // it as 0 and take the table as complete.
        {CodeTable(16, 0), false},
        {CodeTable(15, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCompleteCodeTable(c.counts), c.complete) << ::testing::PrintToString(c.counts);
    for (const CodeTable& table : builtInCodeTables())
        EXPECT_TRUE(isCompleteCodeTable(table));
}

TEST(CodeTable, InvalidTablesMakeNoCodebook) {
    const UnsignedSymbolMapping mapping;
    for (const CodeTable& table :
         {CodeTable{3}, CodeTable{1, 1}, CodeTable{0, 5}, CodeTable{}, CodeTable(16, 0)}) {
        for (CodebookStyle style : {CodebookStyle::Tree, CodebookStyle::Canonical}) {
            // Caught by hand so that the message can be compared too. The failure line is reached
            // only when nothing was thrown.
            try {
                makeCodebook(table, mapping, style);
                ADD_FAILURE() << "accepted " << ::testing::PrintToString(table);
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "UseVec is invalid");
            }
        }
    }
}

// Lists value and length by ascending symbol, not in the order the codes were assigned, so a
// signed book starts at its most negative symbol.
std::vector<std::pair<std::uint32_t, int>> codesOf(const PrefixCodebook& book) {
    std::vector<std::pair<std::uint32_t, int>> codes;
    for (int v = book.lowest(); v <= book.highest(); ++v)
        codes.emplace_back(book[v].value, book[v].length);
    return codes;
}

TEST(Codebook, TreeAndCanonicalStylesAssignTheirCodes) {
    using Codes = std::vector<std::pair<std::uint32_t, int>>;
    // Bit 0 of a value is sent first. Canonical codes count upwards as sent: 00, 01, 10, then 110,
    // 111, which read back as 0, 2, 1, 3, 7. The tree style gives symbols 1 and 2 the values 1 and
    // 2 instead, sent as 10 and 01.
    const UnsignedSymbolMapping mapping;
    EXPECT_EQ(codesOf(makeCodebook({0, 3, 2}, mapping, CodebookStyle::Tree)),
              (Codes{{0, 2}, {1, 2}, {2, 2}, {3, 3}, {7, 3}}));
    EXPECT_EQ(codesOf(makeCodebook({0, 3, 2}, mapping, CodebookStyle::Canonical)),
              (Codes{{0, 2}, {2, 2}, {1, 2}, {3, 3}, {7, 3}}));
    for (CodebookStyle style : {CodebookStyle::Tree, CodebookStyle::Canonical})
        EXPECT_EQ(codesOf(makeCodebook({2}, mapping, style)), (Codes{{0, 1}, {1, 1}}));
}

TEST(Codebook, SignedMappingCentresTheShortestCodesOnZero) {
    const SignedSymbolMapping mapping;
    const PrefixCodebook book =
        makeCodebook(builtInCodeTables()[Plane0Ac], mapping, CodebookStyle::Canonical);
    // An odd number of symbols is centred on zero: (1023 - 1) / 2 = 511 on either side.
    EXPECT_EQ(book.size(), 1023u);
    EXPECT_EQ(book.lowest(), -511);
    EXPECT_EQ(book.highest(), 511);
    EXPECT_FALSE(book.contains(512));
    EXPECT_FALSE(book.contains(-512));
    EXPECT_EQ(book[0].length, 1);
    EXPECT_EQ(book[-1].length, 3);
    EXPECT_EQ(book[1].length, 3);
    EXPECT_EQ(book[-2].length, 5);
    EXPECT_EQ(book[3].length, 5);
    EXPECT_EQ(book[-4].length, 7);
    EXPECT_EQ(book[511].length, 18);
    // Canonical order: -1 takes the first 3-bit code (100 sent first-bit-first), +1 the second.
    EXPECT_EQ(book[-1].value, 0b001u);
    EXPECT_EQ(book[1].value, 0b101u);
    const PrefixCodebook wide =
        makeCodebook(builtInCodeTables()[DcDifference], mapping, CodebookStyle::Tree);
    EXPECT_EQ(wide.lowest(), -1023);
    EXPECT_EQ(wide.highest(), 1023);
}

TEST(Codebook, CountTableLengthsInEitherStyle) {
    const UnsignedSymbolMapping mapping;
    for (CodebookStyle style : {CodebookStyle::Tree, CodebookStyle::Canonical}) {
        const PrefixCodebook book =
            makeCodebook(builtInCodeTables()[SlotsAndCounts], mapping, style);
        ASSERT_EQ(book.size(), 256u);
        for (int v = 0; v < 256; ++v) {
            // Here -1 marks the first 127 symbols, for which only an upper bound of 13 bits is
            // checked. Symbols 127 to 253 take exactly 14 bits, and the last two take 15.
            const int expected = v < 127 ? -1 : v < 254 ? 14 : 15;
            if (expected < 0)
                EXPECT_LE(book[v].length, 13) << v;
            else
                EXPECT_EQ(book[v].length, expected) << v;
        }
    }
}

// Each style must give a prefix code: no code is the start of another (bit 0 sent first).
TEST(Codebook, BuiltInTablesGivePrefixFreeCodes) {
    const SignedSymbolMapping mapping;
    for (CodebookStyle style : {CodebookStyle::Tree, CodebookStyle::Canonical}) {
        const PrefixCodebook book = makeCodebook(builtInCodeTables()[Plane0Ac], mapping, style);
        std::vector<std::pair<std::uint32_t, int>> codes = codesOf(book);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            for (std::size_t j = 0; j < codes.size(); ++j) {
                // Only a code of the same or a shorter length can be the start of another. Equal
                // lengths are still compared, which catches two symbols sharing one code.
                if (i == j || codes[i].second > codes[j].second)
                    continue;
                // As bit 0 goes first, the start of a code is its low bits. A 2-bit code gives
                // mask 3, so 7 (sent 111) is compared as 3 (sent 11).
                const std::uint32_t mask = (1u << codes[i].second) - 1;
                ASSERT_NE(codes[j].first & mask, codes[i].first) << i << " prefixes " << j;
            }
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::encoder
