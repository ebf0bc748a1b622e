// The heads of a Tindle adapter encode their frames into frame stores in the adapter's memory:
// two heads' dispatcher threads at once against the simulated adapter, and what each head's
// stream tells the adapter to read, decoded from the blocks it writes.

#include "core/device/chip/TindleFrameStores.h"
#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/device/tests/DeviceWorld.h"
#include "core/device/tests/ShownPicture.h"
#include "core/encoder/framestore/IfbHeap.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/instrumentation/InstrumentationBlock.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "tools/streamdecode/DecodedFrameStore.h"

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <set>
#include <thread>

namespace vx::nazo::vx3::device::test {
namespace {

using sys::geometry::RectL;

constexpr int kStoreWidth = 256;
constexpr int kStoreHeight = 64;
// Every tile of the picture: 4 x 4 tiles of 64 x 16 pixels.
constexpr std::size_t kStoreTiles = 16;

// A picture with detail in every tile, different for every head.
struct HeadPicture {
    explicit HeadPicture(std::uint32_t seed) {
        for (int y = 0; y < kStoreHeight; ++y)
            for (int x = 0; x < kStoreWidth; ++x) {
                const std::uint32_t r = (x + y + 40 * seed) & 0xFF;
                const std::uint32_t g = (x % 13 == 0 || y % 7 == 0) ? 30 : 200 - 60 * seed;
                const std::uint32_t b = (4 * y + 90 * seed) & 0xFF;
                words[y * kStoreWidth + x] = (r << 16) | (g << 8) | b;
            }
    }
    int largestError(const encoder::test::Picture& shown) const {
        return largestColourError(words, kStoreWidth, kStoreHeight, shown);
    }
    alignas(64) std::uint32_t words[kStoreWidth * kStoreHeight] = {};
};

// One head's encoder chain, driven frame by frame as the head's dispatcher thread drives it.
struct HeadFrames {
    HeadFrames(HeadEncoderSetup headSetup, std::uint32_t seed)
        : setup(std::move(headSetup)), picture(seed) {
        source = sys::createSurface(reinterpret_cast<const std::uint8_t*>(picture.words),
                                    4 * kStoreWidth, kStoreWidth, kStoreHeight, sys::FourCC("XRGB"),
                                    sys::geometry::Transform::identity());
        encoder::TGRenderer& renderer = *setup.tileRenderer;
        const RectL whole{0, 0, kStoreWidth, kStoreHeight};
        renderer.setTransform(whole, whole, 0);
        encoder::SourceLayout layout;
        layout.map.reset(whole, 0);
        layout.size = {kStoreWidth, kStoreHeight};
        renderer.setSourceLayout(layout);
        renderer.configure(whole, {kStoreWidth, kStoreHeight}, {});
        renderer.setSource(0, source.get());
        setup.videoStreamStrategy->start();
    }

    // The whole picture damaged, or only `region`; `reset` starts the frame on an empty half.
    void frame(std::uint32_t id, bool reset, std::optional<RectL> region = {}) {
        sys::DamageMap damage;
        damage.reset({0, 0, kStoreWidth, kStoreHeight},
                     {region ? sys::DamageCell::Clean : sys::DamageCell::Damaged, 0, 0});
        if (region)
            damage.paint(*region, {sys::DamageCell::Damaged, 0, 0});
        encoder::TGRenderer& renderer = *setup.tileRenderer;
        renderer.addDamage(damage, 200, 200);
        std::vector<std::uint8_t> qualities;
        for (const auto& [quality, area] : renderer.plannedQualityAreas())
            qualities.push_back(quality);
        setup.videoStreamStrategy->beginFrame(id, {kStoreWidth, kStoreHeight}, qualities, reset);
        renderer.render();
        setup.videoStreamStrategy->endFrame(id, false);
    }

    HeadEncoderSetup setup;
    HeadPicture picture;
    std::unique_ptr<sys::Surface> source;
};

nazosim::AdapterDescription tindleAdapter(std::uint32_t memory) {
    nazosim::AdapterDescription description = nazosim::defaultAdapterDescription();
    description.chipFamily = 1;
    description.headCount = 2;
    description.memorySize = memory;
    return description;
}

// What a head's stream asks the adapter to read, from its blocks alone.
struct StoreReads {
    explicit StoreReads(const encoder::test::RecordingBufferSinkWriter& writer) {
        adapter.applyAll(writer.blockBytes());
    }
    // The addresses the last frame table lists; a word the stream never wrote reads as
    // noAddress.
    std::vector<std::uint32_t> lastTable() const {
        const auto& tables = adapter.stream().frameTables;
        std::vector<std::uint32_t> listed;
        if (tables.empty())
            return listed;
        const auto& memory = adapter.stream().memory;
        for (std::uint32_t at = 0; at < tables.back().bytes; at += 4) {
            const auto word = memory.find(tables.back().address + at);
            listed.push_back(word == memory.end() ? encoder::IfbHeap::noAddress : word->second);
        }
        return listed;
    }
    encoder::test::DecodedFrameStore adapter;
};

TEST(TindleAdapter, TwoHeadsEncodeTheirFramesAtOnce) {
    DeviceWorld world(tindleAdapter(64u << 20));
    std::shared_ptr<Vx3Device> device = world.build(DeviceClass::TindleCommon);
    ASSERT_EQ(device->headCount(), 2);
    std::vector<std::unique_ptr<HeadFrames>> heads;
    for (std::uint8_t head = 0; head < 2; ++head)
        heads.push_back(std::make_unique<HeadFrames>(
            std::move(*device->createHeadEncoderSetup(head, nullptr)), head));

    // Each head's dispatcher thread: partial frames, and whole frames that now and then start on
    // an emptied store, as the device window asks for one.
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::vector<std::thread> dispatchers;
    for (auto& head : heads)
        dispatchers.emplace_back([&, frames = head.get()] {
            try {
                for (std::uint32_t id = 1; id <= 40; ++id) {
                    std::optional<RectL> region;
                    if (id % 3 != 0)
                        region = RectL{0, 0, 64 * static_cast<int>(id % 4 + 1), 16};
                    frames->frame(id, id % 6 == 0, region);
                }
            } catch (const std::exception& error) {
                std::lock_guard guard(failuresLock);
                failures.emplace_back(error.what());
            }
        });
    for (std::thread& dispatcher : dispatchers)
        dispatcher.join();
    EXPECT_TRUE(failures.empty()) << failures.front();
    for (auto& head : heads)
        EXPECT_FALSE(head->setup.videoStreamStrategy->conformance().overrun);
    EXPECT_EQ(world.simulated.asserts.count(), 0u);
}

TEST(TindleAdapter, EachHeadReadsOnlyItsOwnShareOfTheMemory) {
    encoder::test::AssertScope asserts;
    constexpr std::uint32_t memory = 1u << 20;
    const auto stores = createTindleFrameStores(memory, 2, "USB_A");
    ASSERT_EQ(stores.size(), 2u);
    encoder::test::RecordingBufferSinkWriter writers[2] = {
        encoder::test::RecordingBufferSinkWriter(1 << 16),
        encoder::test::RecordingBufferSinkWriter(1 << 16)};
    std::vector<std::unique_ptr<HeadFrames>> heads;
    for (std::uint8_t head = 0; head < 2; ++head)
        heads.push_back(std::make_unique<HeadFrames>(
            createTindleHeadEncoderSetup(writers[head], *stores[head], 8,
                                         PageLayoutParameters(1, 0x40000, 0, 0)),
            head));

    // The heads' frames interleave; head 1 empties its store again and again while head 0's
    // tiles stay stored in both halves of head 0's share.
    heads[0]->frame(1, true);
    heads[1]->frame(1, true);
    heads[0]->frame(2, false);
    heads[1]->frame(2, true);
    heads[0]->frame(3, false, RectL{0, 0, 64, 16});
    heads[1]->frame(3, false, RectL{0, 0, 64, 16});
    heads[0]->frame(4, false, RectL{64, 16, 64, 16});
    heads[1]->frame(4, true);

    std::set<std::uint32_t> everyRead[2];
    for (std::uint8_t head = 0; head < 2; ++head) {
        SCOPED_TRACE(testing::Message() << "head " << int{head});
        const FrameStoreShare share = tindleFrameStoreShare(memory, 2, head);
        const StoreReads reads(writers[head]);
        const auto inShare = [&](std::uint64_t address, std::uint64_t bytes) {
            return address >= share.base && address + bytes <= share.base + share.size;
        };
        const auto& stream = reads.adapter.stream();
        ASSERT_EQ(stream.frameTables.size(), 4u);
        for (const std::uint32_t address : stream.storeAddresses) {
            EXPECT_TRUE(inShare(address, 4)) << address;
            everyRead[head].insert(address);
        }
        for (const auto& table : stream.frameTables) {
            EXPECT_TRUE(inShare(table.address, table.bytes)) << table.address;
            everyRead[head].insert(table.address);
        }
        // The last frame still lists a region for every tile, the unchanged ones included, and
        // only regions the head itself stored.
        const std::vector<std::uint32_t> listed = reads.lastTable();
        EXPECT_GE(listed.size(), kStoreTiles);
        for (const std::uint32_t address : listed)
            EXPECT_EQ(everyRead[head].count(address), 1u) << address;
        EXPECT_LE(heads[head]->picture.largestError(reads.adapter.picture()), 24);
    }
    for (const std::uint32_t address : everyRead[0])
        EXPECT_EQ(everyRead[1].count(address), 0u) << address;
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(TindleAdapter, DividesItsMemoryIntoDisjointSharesOfWholeWords) {
    const struct {
        std::uint32_t memory;
        std::uint8_t heads;
        std::uint32_t share;
    } cases[] = {
        {256u << 20, 2, 128u << 20},
        {256u << 20, 1, 256u << 20},
        {1'000'003, 3, 333'328}, // 333'334 rounded down to a multiple of 8
        {0xFFFFFFFF, 1, 0xFFFFFFF8},
        {0xFFFFFFFF, 4, 0x3FFFFFF8},
        {20, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.memory << " bytes, " << int{c.heads} << " heads");
        std::uint64_t end = 0;
        for (std::uint8_t head = 0; head < c.heads; ++head) {
            const FrameStoreShare share = tindleFrameStoreShare(c.memory, c.heads, head);
            EXPECT_EQ(share.base, end);
            EXPECT_EQ(share.size, c.share);
            end += share.size;
        }
        EXPECT_LE(end, c.memory);
        EXPECT_EQ(createTindleFrameStores(c.memory, c.heads, "USB_A").size(), c.heads);
        EXPECT_THROW(tindleFrameStoreShare(c.memory, c.heads, c.heads), std::invalid_argument);
    }
    EXPECT_TRUE(createTindleFrameStores(1u << 20, 0, "USB_A").empty());
}

// Every head of every adapter has its store's counters published: none is left unread because
// another store took its name first.
TEST(TindleAdapter, EveryHeadsStorePublishesItsCountersUnderItsOwnNames) {
    sys::instrumentation::InstrumentationBlock* block = sys::instrumentation::processBlock();
    if (block == nullptr)
        GTEST_SKIP() << "this process has no instrumentation block";
    using sys::instrumentation::CounterList;
    // A name that is taken cannot be had again.
    const auto taken = [&](const std::string& name) {
        try {
            block->allocate32(CounterList::Counter32, name);
        } catch (const sys::Exception&) {
            return true;
        }
        block->release(CounterList::Counter32, name);
        return false;
    };
    const auto first = createTindleFrameStores(1u << 20, 2, "USB_01ab-A");
    const auto second = createTindleFrameStores(1u << 20, 2, "USB_01ab-B");
    for (const char* adapter : {"USB_01ab_A", "USB_01ab_B"})
        for (const char* head : {"head_0", "head_1"})
            for (const char* half : {"buf_0", "buf_1"})
                for (const char* counter : {"Allocations", "Fragments"}) {
                    const std::string name = std::string("BasicHeap|") + adapter + "_" + head +
                                             "_" + half + "|" + counter;
                    EXPECT_TRUE(taken(name)) << name << " is not published";
                }
}

} // namespace
} // namespace vx::nazo::vx3::device::test
