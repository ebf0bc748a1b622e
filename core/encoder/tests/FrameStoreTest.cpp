/*
 * Exercises the heap that hands out address ranges and the store built from two halves that are
 * filled in turn. A frame allocates regions and perhaps a table in the current half, lists them,
 * and then either commits, which moves to the other half, or is discarded, which stays. A region
 * stored under a key remains in its half until it is replaced or the half is reset, while one
 * stored under -1 lasts for a single frame. Two commits therefore lead back to the same half, and
 * many tests use that to see what survived.
 */
#include "core/encoder/conformance/ConformanceException.h"
#include "core/encoder/framestore/BasicHeap.h"
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/EncoderTestAccess.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using Pieces = std::list<BasicHeap::Piece>;

TEST(BasicHeap, TakesTheFirstFreePieceThatFitsFromItsLowEnd) {
    BasicHeap heap(0, 1000);
    EXPECT_EQ(heap.allocate(100), 0u);
    EXPECT_EQ(heap.allocate(200), 100u);
    heap.free(0);
    EXPECT_EQ(heap.allocate(50), 0u);
    EXPECT_EQ(heap.allocate(60), 300u); // 50..99 is too short
    // The free pieces are the 50 bytes left at 50 and the 640 from 360 to the end.
    EXPECT_EQ(BasicHeapTestAccess::fragmentsCounter(heap), 2u);
    EXPECT_EQ(BasicHeapTestAccess::freePieces(heap), (Pieces{{50, 50}, {360, 640}}));
    EXPECT_EQ(BasicHeapTestAccess::allocationsCounter(heap), 3u);
    EXPECT_EQ(heap.allocationCount(), 3u);
    // 690 bytes are free, but the largest piece has 640. The failed request leaves the allocation
    // count alone, and a request for zero bytes is refused in the same way.
    EXPECT_EQ(heap.allocate(641), IfbHeap::noAddress);
    EXPECT_EQ(heap.allocationCount(), 3u);
    EXPECT_EQ(heap.allocate(0), IfbHeap::noAddress);
}

TEST(BasicHeap, FreedPiecesJoinTheirNeighbours) {
    // The orders cover joining with the piece after, with the piece before, and with both at once:
    // in the second, freeing 100 last closes the gap between 0 and 200.
    const std::uint32_t orders[][3] = {{100, 0, 200}, {0, 200, 100}, {200, 100, 0}};
    for (const auto& order : orders) {
        BasicHeap heap(0, 300);
        for (int i = 0; i < 3; ++i)
            heap.allocate(100);
        EXPECT_EQ(BasicHeapTestAccess::fragmentsCounter(heap), 0u);
        for (const std::uint32_t address : order)
            heap.free(address);
        EXPECT_EQ(BasicHeapTestAccess::freePieces(heap), (Pieces{{0, 300}}))
            << order[0] << order[1] << order[2];
        EXPECT_EQ(BasicHeapTestAccess::allocationsCounter(heap), 0u);
    }
}

TEST(BasicHeap, RefusesToFreeWhatItDidNotHandOut) {
    BasicHeap heap(500, 100);
    // Identities keep letters, digits and "_" only.
    EXPECT_EQ(heap.getContext(), "buf_1");
    // This heap is made later than the one above and still gets number 0, so the number doesn't
    // follow the order of creation.
    EXPECT_EQ(BasicHeap(0, 10).getContext(), "buf_0");
    const std::uint32_t address = heap.allocate(10);
    EXPECT_EQ(address, 500u);
    // Freeing the "no address" value is accepted and does nothing, so the result of a failed
    // allocation may be passed on here.
    heap.free(IfbHeap::noAddress);
    heap.free(address);
    try {
        heap.free(address);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "invalid address in ifb heap free");
    }
    // 505 lies inside the heap but was not the start of an allocation. The refused calls must
    // leave the free list whole, as the next check shows.
    EXPECT_THROW(heap.free(505), std::runtime_error);
    EXPECT_EQ(BasicHeapTestAccess::freePieces(heap), (Pieces{{500, 100}}));
}

TEST(BasicHeap, ClaimsBackAFreeRangeOnly) {
    BasicHeap heap(0, 100);
    heap.allocate(40);
    EXPECT_FALSE(heap.claim(30, 20)); // overlaps the allocation
    // Takes 50 to 69 out of the free range 40 to 99 and leaves a piece on either side. A claimed
    // range is then freed by its start like an allocated one.
    EXPECT_TRUE(heap.claim(50, 20));
    EXPECT_EQ(BasicHeapTestAccess::freePieces(heap), (Pieces{{40, 10}, {70, 30}}));
    heap.free(50);
    EXPECT_EQ(BasicHeapTestAccess::freePieces(heap), (Pieces{{40, 60}}));
}

TEST(IfbAddressCalculator, SplitsTheStoreIntoTwoHalves) {
    IfbAddressCalculatorImpl store(3'145'728);
    EXPECT_EQ(store.bufferSize(), 1'572'864u);
    EXPECT_EQ(store.allocate(4, -1), 0u);
    store.commitFrame();
    EXPECT_EQ(store.currentBuffer(), 1);
    EXPECT_EQ(store.allocate(4, -1), 1'572'864u);
}

TEST(IfbAddressCalculator, AStoreFromABaseHandsOutAddressesInItsRangeOnly) {
    IfbAddressCalculatorImpl store(4096, 8192);
    EXPECT_EQ(store.bufferSize(), 2048u);
    EXPECT_EQ(store.reserveTable(4), 8192u);
    // The table's 4 entries take 4 bytes each, so the region starts at 8192 + 16 = 8208, and 16 +
    // 2032 fills the half of 2048 exactly.
    EXPECT_EQ(store.allocate(2032, 1), 8208u);
    // The half is full: nothing spills into the other half or past the store.
    EXPECT_THROW(store.allocate(4, -1), codec::ConformanceException);
    store.commitFrame();
    EXPECT_EQ(store.allocate(2048, -1), 8192u + 2048u);
    EXPECT_THROW(store.allocate(4, 2), codec::ConformanceException);

    // A store next to the top of the 32-bit addresses, and stores whose end does not fit them.
    IfbAddressCalculatorImpl top(0xFF8, 0xFFFFF000);
    // The halves are 0x7FC bytes, so the upper one starts at 0xFFFFF7FC and ends at 0xFFFFFFF8.
    // Two more commits come back to it with its keyless region released, and the same address is
    // given again.
    top.commitFrame();
    EXPECT_EQ(top.allocate(0x7FC, -1), 0xFFFFF7FCu);
    top.commitFrame();
    top.commitFrame();
    EXPECT_EQ(top.allocate(0x7FC, -1), 0xFFFFF7FCu);
    // Base and size add up to 2^32 in both calls, one more than 32 bits can hold.
    EXPECT_THROW(IfbAddressCalculatorImpl(0x1000, 0xFFFFF000), std::invalid_argument);
    EXPECT_THROW(createIfbAddressCalculator(0xFFFFFFFC, 4, "top"), std::invalid_argument);
}

TEST(IfbAddressCalculator, AKeyKeepsOneRegionPerHalf) {
    IfbAddressCalculatorImpl store(4096);
    EXPECT_EQ(store.allocate(5, 7), 0u);
    // Sizes are rounded up to a multiple of 4: 5 takes 8 bytes and 13 takes 16. As the key's old
    // region is released first, the larger one fits at 0 again and key 8 follows at 16.
    EXPECT_EQ(store.allocate(13, 7), 0u); // the old 8 bytes are freed first
    EXPECT_EQ(store.allocate(4, 8), 16u);
    store.listFrame();
    EXPECT_EQ(store.sizes(), (std::vector<std::uint32_t>{16, 4}));
    EXPECT_EQ(store.untrackedCount(), 0u);
}

TEST(IfbAddressCalculator, KeylessRegionsLiveForOneFrame) {
    IfbAddressCalculatorImpl store(4096);
    // Committed frames alternate halves; a discarded frame keeps its half.
    store.allocate(100, -1);
    store.allocate(8, 3);
    store.listFrame();
    store.discardFrame();
    EXPECT_EQ(store.currentBuffer(), 0);
    EXPECT_EQ(store.allocate(100, -1), 0u); // the keyless region is gone, the keyed stays
    // 232 entries. The table takes space in the half but is not a tile region, so the listing
    // below doesn't contain it.
    const std::uint32_t table = store.reserveTable(2320 / 10);
    store.listFrame();
    EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{0, 100}));
    store.commitFrame();
    EXPECT_EQ(store.currentBuffer(), 1);
    const std::uint32_t nextTable = store.reserveTable(2320 / 10);
    EXPECT_GE(nextTable, store.bufferSize());
    store.commitFrame();
    EXPECT_EQ(store.allocate(100, -1), 0u);
    // The same address as two frames ago: a table, like a keyless region, is released when its
    // half is used again.
    EXPECT_EQ(store.reserveTable(2320 / 10), table);
    store.listFrame();
    EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{0, 100}));
}

TEST(IfbAddressCalculator, ListsKeylessRegionsFirstThenByKey) {
    test::AssertScope asserts;
    IfbAddressCalculatorImpl store(1 << 16);
    const std::uint32_t a = store.allocate(4, -1);
    const std::uint32_t b = store.allocate(4, -1);
    const std::uint32_t k9 = store.allocate(8, 9);
    const std::uint32_t k2 = store.allocate(12, 2);
    const std::uint32_t c = store.allocate(4, -1);
    const std::uint32_t k5 = store.allocate(16, 5);
    store.listFrame();
    // Keyless regions keep the order of allocation and keyed ones are sorted by key, although 9
    // was stored before 2 and 5.
    EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{a, b, c, k2, k5, k9}));
    EXPECT_EQ(store.sizes(), (std::vector<std::uint32_t>{4, 4, 4, 12, 16, 8}));
    EXPECT_EQ(store.untrackedCount(), 3u);
    // A second listing is reported and leaves the list as it is.
    store.listFrame();
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_EQ(store.addresses().size(), 6u);
    // Back on the first half, where the three keyless regions are gone and the keyed ones remain.
    store.commitFrame();
    store.commitFrame();
    store.listFrame();
    EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{k2, k5, k9}));
}

TEST(IfbAddressCalculator, AFailedAllocationKeepsTheKeysRegion) {
    IfbAddressCalculatorImpl store(64); // halves of 32 bytes
    const std::uint32_t kept = store.allocate(8, 1);
    store.allocate(16, 2);
    try {
        // Even with the key's own 8 bytes released, the free pieces are 0 to 7 and 24 to 31, which
        // don't touch. The failure must put the key's region back, or the listing would lose a
        // tile.
        store.allocate(20, 1); // 8 + 8 free bytes, not 20
        FAIL();
    } catch (const codec::ConformanceException& error) {
        EXPECT_STREQ(error.what(), "Failed to allocate ifb store space");
    }
    store.listFrame();
    EXPECT_EQ(store.addresses(), (std::vector<std::uint32_t>{kept, 8}));
    EXPECT_EQ(store.sizes(), (std::vector<std::uint32_t>{8, 16}));
    store.commitFrame();
    store.commitFrame();
    // The kept region is still the key's: rewriting it in place works.
    EXPECT_EQ(store.allocate(8, 1), kept);
    // 65534 rounds up to 65536, which no longer fits 16 bits, and 16384 table entries of 4 bytes
    // make the same size. The region fails as a conformance error, the table as an invalid
    // argument.
    EXPECT_THROW(store.allocate(65534, -1), codec::ConformanceException);
    EXPECT_THROW(store.reserveTable(16384), std::invalid_argument);
}

TEST(IfbAddressCalculator, ResetForgetsTheCurrentHalfOnly) {
    IfbAddressCalculatorImpl store(4096);
    store.allocate(8, 1);
    store.commitFrame();
    store.allocate(8, 1);
    // Clears the second half only; the commit then returns to the first, whose region for key 1 is
    // still listed.
    store.resetBuffer();
    store.listFrame();
    EXPECT_TRUE(store.addresses().empty());
    store.commitFrame();
    store.listFrame();
    EXPECT_EQ(store.addresses().size(), 1u);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
