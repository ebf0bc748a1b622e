// The task-pool encoder: the same stream for any number of threads, its pools and its slots.

#include "core/encoder/parallel/PplTGE.h"
#include "core/encoder/coders/RctTileCoder.h"
#include "core/encoder/coders/RgbTileCoder.h"
#include "core/encoder/groups/TileGroupEncoderFactory.h"
#include "core/encoder/tests/CoderWorld.h"
#include "core/encoder/tests/EncoderTestAccess.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/threaded/ExternalEncoder.h"
#include "core/encoder/threaded/ThreadedTGSender.h"
#include "core/sys/errors/Failure.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;
using test::SourceFrame;

// Answers from plain public fields, so a test that keeps the shared pointer can change boost or
// the number of boosters while an encoder is alive. update only counts its calls and alters no
// answer.
struct FakeConfiguration final : IEncoderConfiguration {
    void update() override { ++updates; }
    void reload() override {}
    bool performanceBoost() const override { return boost; }
    std::int32_t numBoosters() const override { return boosters; }

    bool boost = true;
    std::int32_t boosters = 2;
    int updates = 0;
};

// The pools a PplTGE makes, and the loops it runs on them.
struct PoolLog {
    std::vector<int> made;
    std::vector<std::pair<std::size_t, std::size_t>> loops; // {count, chunk}
    bool fail = false;
};

// Records each loop before handing it to a real pool, so the rows are still coded on that pool
// while the test reads the chosen count and chunk. It holds the log by reference, so a test
// declares its PoolLog before the encoder that owns the pool.
class LoggedPool final : public os::TaskPool {
public:
    LoggedPool(int n, PoolLog& log) : real_(os::createTaskPool(n)), log_(log) {}
    int maxConcurrency() const override { return real_->maxConcurrency(); }
    void parallelFor(std::size_t count, std::size_t chunk, const os::TaskRange& body) override {
        log_.loops.emplace_back(count, chunk);
        real_->parallelFor(count, chunk, body);
    }

private:
    std::unique_ptr<os::TaskPool> real_;
    PoolLog& log_;
};

TaskPoolFactory loggedPools(PoolLog& log) {
    return [&log](int n) -> std::unique_ptr<os::TaskPool> {
        log.made.push_back(n);
        if (log.fail)
            throw std::runtime_error("no threads today");
        return std::make_unique<LoggedPool>(n, log);
    };
}

// A frame's worth of groups of several heights over one source, in whole tiles of the step.
std::vector<TileGroup> frameGroups(const SourceFrame& source, TileSize tile) {
    // In tiles, not pixels: at a 64 by 16 step {5, 1, 5, 4} becomes x 320, y 16, 320 wide and 64
    // high. The four rectangles do not overlap, are 1, 10, 4 and 4 rows high, and reach 10 tiles
    // across and 15 down, which is exactly the 640 by 240 source at that step and 630 by 225 at 63
    // by 15.
    const RectL tiles[] = {{0, 0, 10, 1}, {0, 1, 5, 10}, {5, 1, 5, 4}, {1, 11, 8, 4}};
    std::vector<TileGroup> groups;
    for (const RectL& t : tiles) {
        const RectL rect{t.x * tile.width, t.y * tile.height, t.width * tile.width,
                         t.height * tile.height};
        TileGroup group;
        group.rect = rect;
        group.sources.push_back({source.surface.get(), {rect}, source.transform});
        groups.push_back(group);
    }
    return groups;
}

std::unique_ptr<RowTileGroupEncoder> makeCoder(int kind, test::CoderWorld& world) {
    // Only kind 1 gives the RCT coder; every other value gives the RGB coder. The size set on the
    // RCT coder is that of the 640 by 240 frame in the comparison test.
    if (kind == 1) {
        auto coder = std::make_unique<RctTileCoder>(world.profile, world.tiles.create(0, 0),
                                                    PlaneTransformFactory(makeThirdPassReduction),
                                                    encoderstats::createStatsGatherer());
        coder->setSize(640, 240);
        return coder;
    }
    return std::make_unique<RgbTileCoder>(world.profile, world.tiles.create(0, 0),
                                          RgbKernelChooser(chooseRgbTransform),
                                          encoderstats::createStatsGatherer());
}

// Each block with the block class (the stream channel) it went in.
std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
blocksOf(const test::RecordingBufferSinkWriter& writer) {
    // The writer channel is left out, since it depends on the slot that sent the block, and
    // comparing it would make equal streams differ.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> blocks;
    for (const auto& block : writer.blocks)
        blocks.emplace_back(block.blockClass, block.bytes);
    return blocks;
}

// One thread's output is the reference: the bare coder codes the groups itself, then a PplTGE
// around a new coder of the same kind codes the same groups with 1 to 16 boosters. The comparison
// covers bytes, block class and block order, so rows that finish out of turn on the pool must
// still reach the writer in order.
TEST(PplTGE, TaskPoolEncoderWritesTheSameBlocksAsOneThreadForEveryNumberOfBoosters) {
    const SourceFrame source(test::makeFrame(test::Content::Text, 640, 240, 21), 640, 240);
    for (const int kind : {1, 2}) {
        for (const TileSize tile : {TileSize{64, 16}, TileSize{63, 15}}) {
            if (kind == 2 && tile.width != 64)
                continue; // the RGB coder serves the full-resolution grid
            SCOPED_TRACE("kind " + std::to_string(kind) + " step " + std::to_string(tile.width));
            test::CoderWorld single;
            const auto coder = makeCoder(kind, single);
            // Stream channel 1, so that a block left in class 0 shows.
            coder->selectChannel(1);
            coder->encode(frameGroups(source, tile), tile);
            const auto expected = blocksOf(single.writer);
            // Rules out two empty streams passing as equal.
            ASSERT_GT(single.writer.blockBytes().size(), 100u);
            for (int boosters = 1; boosters <= 16; ++boosters) {
                test::CoderWorld world;
                auto configuration = std::make_shared<FakeConfiguration>();
                configuration->boosters = boosters;
                PplTGE encoder(makeCoder(kind, world), world.tiles, configuration);
                encoder.selectChannel(1);
                encoder.encode(frameGroups(source, tile), tile);
                // The same bytes in the same stream channel, on a writer channel of the slots.
                ASSERT_EQ(blocksOf(world.writer), expected) << boosters << " boosters";
                for (const auto& block : world.writer.blocks)
                    ASSERT_TRUE(block.channel >= 1 && block.channel <= 15) << block.channel;
                EXPECT_EQ(PplTGETestAccess::concurrency(encoder), boosters);
            }
        }
    }
}

// One chunk per thread, rounded up: rounded down, 68 rows on 8 threads made nine chunks of 8, and
// the thread that took two of them doubled the frame's time.
TEST(PplTGE, SpreadsRowsInOneChunkPerThreadAndCodesOneRowOnTheCaller) {
    const SourceFrame source(test::makeFrame(test::Content::Noise, 64, 1088, 4), 64, 1088);
    struct Case {
        int boosters;
        int height;
        std::vector<std::pair<std::size_t, std::size_t>> loops;
    };
    // The chunk is rows divided by boosters, rounded up: 68 / 8 = 8.5 gives 9, so seven chunks of
    // 9 and one of 5 cover the 68 rows with eight threads. 48 lines on 2 boosters are 3 rows in
    // chunks of 2. An empty list means the pool ran no loop: 16 or 8 lines make a single row.
    const Case cases[] = {
        {2, 64, {{4, 2}}}, {8, 64, {{4, 1}}}, {2, 16, {}},          {2, 8, {}},
        {3, 48, {{3, 1}}}, {2, 48, {{3, 2}}}, {8, 1088, {{68, 9}}},
    };
    for (const Case& c : cases) {
        test::CoderWorld world;
        auto configuration = std::make_shared<FakeConfiguration>();
        configuration->boosters = c.boosters;
        PoolLog log;
        PplTGE encoder(makeCoder(2, world), world.tiles, configuration, loggedPools(log));
        TileGroup group;
        group.rect = {0, 0, 64, c.height};
        group.sources.push_back({source.surface.get(), {}, source.transform});
        encoder.encode({group}, {64, 16});
        EXPECT_EQ(log.loops, c.loops) << c.boosters << " boosters, " << c.height << " lines";
        // A partly filled row counts too: 8 lines still give (8 + 15) / 16 = 1 tile.
        EXPECT_EQ(world.decoded().size(), static_cast<std::size_t>((c.height + 15) / 16));
    }
}

// The first pool is made in the constructor and replaced only when the number in use changes. 0
// and -3 both come out as 2, so the first encode keeps that pool; 4 makes a second one, which
// serves both groups of the call.
TEST(PplTGE, FollowsNumBoostersBetweenGroupsAndTakesTwoForValuesBelowOne) {
    const SourceFrame source(test::makeFrame(test::Content::Flat, 64, 32, 4), 64, 32);
    TileGroup group;
    group.rect = {0, 0, 64, 32};
    group.sources.push_back({source.surface.get(), {}, source.transform});
    test::CoderWorld world;
    auto configuration = std::make_shared<FakeConfiguration>();
    configuration->boosters = 0;
    PoolLog log;
    PplTGE encoder(makeCoder(2, world), world.tiles, configuration, loggedPools(log));
    EXPECT_EQ(log.made, (std::vector<int>{2}));
    configuration->boosters = -3;
    encoder.encode({group}, {64, 16});
    EXPECT_EQ(log.made, (std::vector<int>{2})); // the same value keeps the pool
    configuration->boosters = 4;
    encoder.encode({group, group}, {64, 16});
    EXPECT_EQ(log.made, (std::vector<int>{2, 4}));
    EXPECT_EQ(PplTGETestAccess::concurrency(encoder), 4);
    EXPECT_EQ(configuration->updates, 3);
    EXPECT_TRUE(encoder.isParallel());
    EXPECT_EQ(encoder.stats(), encoderstats::EncoderStats{});

    // Without a configuration: two threads.
    test::CoderWorld bare;
    PplTGE plain(makeCoder(2, bare), bare.tiles, nullptr);
    EXPECT_EQ(PplTGETestAccess::concurrency(plain), 2);
}

TEST(PplTGE, ReportsAPoolThatCannotBeMadeAsPplFailure) {
    test::CoderWorld world;
    PoolLog log;
    log.fail = true;
    // try and catch in place of EXPECT_THROW, because the text of the failure is checked too; the
    // ADD_FAILURE line is reached only if the constructor returns.
    try {
        PplTGE encoder(makeCoder(2, world), world.tiles, nullptr, loggedPools(log));
        ADD_FAILURE() << "the encoder was made without a pool";
    } catch (const sys::Failure& failure) {
        EXPECT_STREQ(failure.what(), "PPL Failure. Unable to create or release Scheduler.");
    }

    // A later failure leaves encode with the same text and nothing written.
    auto configuration = std::make_shared<FakeConfiguration>();
    log.fail = false;
    PplTGE encoder(makeCoder(2, world), world.tiles, configuration, loggedPools(log));
    log.fail = true;
    // Asking for 5 threads makes the encoder call the failing factory; with the count left at 2 it
    // would keep its pool.
    configuration->boosters = 5;
    TileGroup group;
    group.rect = {0, 0, 64, 32};
    EXPECT_THROW(encoder.encode({group}, {64, 16}), sys::Failure);
    EXPECT_TRUE(world.writer.blocks.empty());
}

// Throws on the row at one line; codes the others with the RGB coder.
class FailingRow final : public RowTileGroupEncoder {
public:
    FailingRow(std::unique_ptr<RowTileGroupEncoder> inner, std::int32_t failAt)
        : inner_(std::move(inner)), failAt_(failAt) {}
    void setPacking(int) override {}
    void setSize(std::int32_t, std::int32_t) override {}
    void fill(const RectL&, std::uint32_t) override {}
    void selectChannel(int channel) override { inner_->selectChannel(channel); }
    void encode(const std::vector<TileGroup>&, TileSize) override {}
    bool isParallel() const override { return false; }
    // The row is coded in full before the throw, so its work is already done when it fails. A
    // writer found empty afterwards shows that coded rows are held back until the whole group has
    // succeeded.
    void encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                   encoderstats::StatsGatherer& gatherer) override {
        inner_->encodeRow(row, tile, encoder, gatherer);
        // failAt is in lines, not rows: 96 at a step of 16 is the row with index 6.
        if (row.rect.y == failAt_.load())
            throw std::runtime_error("row failed");
    }
    std::atomic<std::int32_t>& failAt() { return failAt_; }

private:
    std::unique_ptr<RowTileGroupEncoder> inner_;
    std::atomic<std::int32_t> failAt_;
};

TEST(PplTGE, ARowsExceptionLeavesEncodeWritesNothingOfTheGroupAndFreesItsSlot) {
    const SourceFrame source(test::makeFrame(test::Content::Random, 64, 256, 8), 64, 256);
    TileGroup group;
    group.rect = {0, 0, 64, 256};
    group.sources.push_back({source.surface.get(), {}, source.transform});
    test::CoderWorld world;
    auto failing = std::make_unique<FailingRow>(makeCoder(2, world), 96);
    FailingRow& rows = *failing;
    auto configuration = std::make_shared<FakeConfiguration>();
    configuration->boosters = 4;
    PplTGE encoder(std::move(failing), world.tiles, configuration);
    for (int attempt = 0; attempt < 20; ++attempt) // more than the 15 slots
        EXPECT_THROW(encoder.encode({group}, {64, 16}), std::runtime_error);
    EXPECT_TRUE(world.writer.blocks.empty());
    // No row starts at line -1, so the encoder that failed 20 times now codes all 256 / 16 = 16
    // rows.
    rows.failAt() = -1;
    encoder.encode({group}, {64, 16});
    EXPECT_EQ(world.decoded().size(), 16u);
}

TEST(PplTGE, SelectChannelReachesEverySlot) {
    const SourceFrame source(test::makeFrame(test::Content::Gradient, 64, 256, 8), 64, 256);
    TileGroup group;
    group.rect = {0, 0, 64, 256};
    group.sources.push_back({source.surface.get(), {}, source.transform});
    test::CoderWorld world;
    auto configuration = std::make_shared<FakeConfiguration>();
    // 16 boosters for 16 rows make chunks of one row, which spreads the rows as widely as they can
    // go; a slot that stayed in class 0 would show in its blocks.
    configuration->boosters = 16;
    PplTGE encoder(makeCoder(2, world), world.tiles, configuration);
    encoder.selectChannel(1);
    encoder.encode({group}, {64, 16});
    ASSERT_EQ(world.writer.blocks.size(), 16u);
    for (const auto& block : world.writer.blocks)
        EXPECT_EQ(block.blockClass, 1u);
}

// Wrapping depends on variant and boost together: variants 0 and 2 give a parallel encoder for
// kinds 1 and 2 while boost is on, variant 1 does not even then, and with boost off neither case
// tried is wrapped. One factory serves all cases, as variant and boost take effect when an encoder
// is created.
TEST(TileGroupEncoderFactory, WrapsTheTileCodersOfPexaAndKorrenHeadsWhileBoostIsOn) {
    test::CoderWorld world;
    auto configuration = std::make_shared<FakeConfiguration>();
    NullExternalEncoderFactory externals;
    ThreadedTGSenderFactory senders;
    TileGroupEncoderFactory factory;
    factory.profile = world.profile;
    factory.configuration = configuration;
    factory.externalEncoderFactory = &externals;
    factory.senderFactory = &senders;
    struct Case {
        int variant;
        int kind;
        bool boost;
        bool parallel;
    };
    const Case cases[] = {
        {0, 1, true, true},  {0, 2, true, true},  {2, 1, true, true},   {2, 2, true, true},
        {1, 1, true, false}, {1, 2, true, false}, {0, 1, false, false}, {2, 2, false, false},
    };
    for (const Case& c : cases) {
        factory.variant = c.variant;
        configuration->boost = c.boost;
        const auto encoder = factory.createTileGroupEncoder(c.kind, world.tiles);
        ASSERT_NE(encoder, nullptr);
        EXPECT_EQ(encoder->isParallel(), c.parallel) << c.variant << " " << c.kind;
    }
    // Boost turned off later leaves a wrapped encoder wrapped.
    configuration->boost = true;
    factory.variant = 0;
    const auto wrapped = factory.createTileGroupEncoder(2, world.tiles);
    configuration->boost = false;
    EXPECT_TRUE(wrapped->isParallel());

    // Kind 4 answers with a null pointer while kind 0 throws, so a caller has to handle both
    // outcomes.
    EXPECT_EQ(factory.createTileGroupEncoder(4, world.tiles), nullptr);
    EXPECT_THROW(factory.createTileGroupEncoder(0, world.tiles), std::invalid_argument);
    // The null external encoder codes nothing: kind 3 over it is refused, not a blank display.
    EXPECT_THROW(factory.createTileGroupEncoder(3, world.tiles), std::runtime_error);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
