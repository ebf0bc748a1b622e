/*
 * Checks how a profile maps a quality number to quantisers and step tables, how block writer
 * switches are read from an option group, and how a table selector places step tables in a limited
 * number of slots. The selector tests send its blocks to a memory sink and decode them again, so
 * they compare tables by slot and not raw bytes. A selector remembers its placement from one
 * select to the next, so the order of the calls within a test decides which slots are free and
 * which tables are written.
 */
#include "core/encoder/profile/Profile.h"
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/profile/BlockWriterSwitches.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/MemoryBlockSink.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/sys/option/MultiOption.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

Profile& allQualities() {
    return *test::sharedProfile();
}

TEST(Profile, AllQualitiesStartAtQuality64AndFollowSelect) {
    const auto profile = createAllQualitiesProfile();
    EXPECT_EQ(profile->currentQuantisers().plane[0], profile->quantisersFor(64).plane[0]);
    // The default index is not the starting selection: a new profile works at quality 64, while
    // its default is 255.
    EXPECT_EQ(profile->defaultIndex(), 255u);
    EXPECT_EQ(profile->defaultQuantisers().plane[1], profile->quantisersFor(255).plane[1]);
    profile->select(200);
    const QuantiserSet current = profile->currentQuantisers();
    EXPECT_EQ(current.plane[0], profile->quantisersFor(200).plane[0]);
    EXPECT_EQ(current.plane[1], current.plane[2]);
    EXPECT_NE(current.plane[0], current.plane[1]);
    EXPECT_FALSE(profile->reductionFlag());

    const auto tables = profile->stepTables();
    ASSERT_EQ(tables.size(), 256u);
    for (const int q : {0, 64, 255}) {
        const QualityStepTables expected = qualityStepTables(static_cast<std::uint8_t>(q), false);
        EXPECT_EQ(tables[q].plane[0], expected.luma);
        EXPECT_EQ(tables[q].plane[1], expected.chroma);
        EXPECT_EQ(tables[q].plane[2], expected.chroma);
    }
    const CodeTableSet codes = profile->codeTables();
    EXPECT_EQ(codes[Plane2Ac], codes[Plane1Ac]);
    EXPECT_EQ(codes[SlotsAndCounts], builtInCodeTables()[SlotsAndCounts]);
}

TEST(Profile, AFixedQualityAnswersEveryQuality) {
    const auto profile = createFixedQualityProfile(90);
    EXPECT_EQ(profile->indexOf(200), 0u);
    EXPECT_EQ(profile->defaultIndex(), 0u);
    EXPECT_EQ(profile->quantisersFor(200).plane[0], profile->currentQuantisers().plane[0]);
    // With one quality in the profile, select has nothing else to choose: 10, like 0 or 200, still
    // leads to the tables of 90.
    profile->select(10);
    EXPECT_EQ(profile->quantisersFor(0).plane[0], profile->currentQuantisers().plane[0]);
    const auto tables = profile->stepTables();
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].plane[0], qualityStepTables(90, false).luma);
}

TEST(BlockWriterSwitches, ReadTheGroupsFlags) {
    EXPECT_FALSE(readBlockWriterOptions(nullptr).sendNullBlocks);
    sys::option::Composite group("Device", "");
    sys::option::Flag nulls("SendNullBlocks", "");
    nulls.set(true);
    group.add(nulls);
    BlockWriterSwitches switches = readBlockWriterOptions(&group);
    EXPECT_TRUE(switches.sendNullBlocks);
    EXPECT_FALSE(switches.wrapDataAndControlBlocksInStoreBlocks);
    sys::option::Flag wrap("WrapDataAndControlBlocksInStoreBlocks", "");
    wrap.set(true);
    group.add(wrap);
    EXPECT_TRUE(readBlockWriterOptions(&group).wrapDataAndControlBlocksInStoreBlocks);
}

class TableSelectorTest : public ::testing::Test {
protected:
    TableSelectorTest() : selector(allQualities(), 8) {}

    // The tables written by one select, by slot, as {luma step table, chroma step table}.
    using Written = std::map<std::uint8_t, std::array<StepTable, 2>>;
    // Returns only what this call wrote: the sink is cleared first and the decoding model is new.
    // A quality that already has a slot therefore does not appear in the result.
    Written select(std::vector<std::uint8_t> qualities) {
        sink.clear();
        selector.select(std::move(qualities), sink);
        test::BlockStreamDecoder model;
        for (std::size_t i = 0; i < sink.sent.size(); ++i) {
            EXPECT_EQ(sink.blockClasses[i], 3u);
            EXPECT_EQ(sink.storeKeys[i], 0xFFFFFFFFu);
            model.apply(sink.sent[i]);
        }
        // Two blocks for the same slot would leave fewer slots than blocks, so this also shows
        // that no slot is written twice.
        EXPECT_EQ(model.slots.size(), sink.sent.size());
        Written written;
        for (const auto& [slot, steps] : model.slots) {
            EXPECT_EQ(steps[1], steps[2]);
            written[slot] = {steps[0], steps[1]};
        }
        return written;
    }
    static std::array<StepTable, 2> tablesOf(std::uint8_t q) {
        const QualityStepTables tables = qualityStepTables(q, false);
        return {tables.luma, tables.chroma};
    }
    // Looks the slot up by the luma quantiser, and throws if the quality has no slot now.
    std::uint8_t slotOfQuality(std::uint8_t q) const {
        return selector.slotOf(allQualities().quantisersFor(q).plane[0]);
    }

    TsTableSelector selector;
    test::MemoryBlockSink sink;
};

TEST_F(TableSelectorTest, PlacesNewQualitiesInTheLowestFreeSlots) {
    // The repeated 200 counts once, and slots are given in ascending quality, not in the order of
    // the list: 90 gets 0 and 200 gets 1.
    EXPECT_EQ(select({200, 90, 200}), (Written{{0, tablesOf(90)}, {1, tablesOf(200)}}));
    EXPECT_EQ(slotOfQuality(90), 0);
    EXPECT_EQ(slotOfQuality(200), 1);
    // 90 stays in slot 0 and is not written again. 200 is no longer asked for, so its slot 1 is
    // the lowest free one and goes to 128.
    EXPECT_EQ(select({90, 128}), (Written{{1, tablesOf(128)}}));
    EXPECT_EQ(slotOfQuality(90), 0);
    EXPECT_EQ(slotOfQuality(128), 1);
    try {
        slotOfQuality(200);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Device is not configured properly");
    }
}

TEST_F(TableSelectorTest, RefusesMoreQualitiesThanSlots) {
    select({1, 2});
    try {
        select({1, 2, 3, 4, 5, 6, 7, 8, 9});
        FAIL();
    } catch (const codec::ConformanceException& error) {
        EXPECT_STREQ(error.what(), "Too many qualities specified");
    }
    // The refused call left the placement alone: 1 and 2 still hold slots 0 and 1. The next list
    // has nine entries but eight different qualities, so it fits, and only the six from 3 to 8 are
    // written.
    EXPECT_EQ(slotOfQuality(2), 1);
    EXPECT_TRUE(select({1, 2, 3, 4, 5, 6, 7, 8, 8}).size() == 6u);
}

TEST_F(TableSelectorTest, RestoreReturnsToTheAcceptedPlacement) {
    select({10, 20});
    selector.snapshot();
    select({20, 30}); // 30 takes slot 0, which 10 left
    EXPECT_EQ(slotOfQuality(30), 0);
    selector.restore();
    EXPECT_EQ(slotOfQuality(10), 0);
    EXPECT_EQ(slotOfQuality(20), 1);
    // The snapshot's qualities keep their slots unwritten; the rejected one is written again.
    EXPECT_EQ(select({10, 20, 30}), (Written{{2, tablesOf(30)}}));
    // After forget no slot counts as filled, so even 10 and 20, placed a moment ago, are written
    // again.
    selector.forget();
    EXPECT_EQ(select({10, 20}), (Written{{0, tablesOf(10)}, {1, tablesOf(20)}}));
}

TEST(TableSelector, AFixedProfileHasOneTableForEveryQuality) {
    const auto profile = createFixedQualityProfile(90);
    TsTableSelector selector(*profile, 2);
    test::MemoryBlockSink sink;
    selector.select({90}, sink);
    EXPECT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(selector.slotOf(profile->currentQuantisers().plane[0]), 0);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
