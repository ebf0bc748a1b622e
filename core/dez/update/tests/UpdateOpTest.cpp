/*
 * Pins the byte layout of the update records, the numbers of their kinds and the clipping of
 * rectangles to the stored field size. The records are built with the updateOps functions and then
 * read back, mostly as raw bytes at fixed offsets, so a moved or resized field shows even if the
 * named members still agree with each other.
 */
#include "core/dez/update/UpdateOp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::dez::update {
namespace {

std::uint16_t u16At(const _UpdateOp& op, std::size_t offset) {
    std::uint16_t value;
    // Copying bytes works at any offset, whereas a cast pointer would need an aligned address; a
    // 32-bit value is read at offset 6 below.
    std::memcpy(&value, op.bytes + offset, 2);
    return value;
}

std::uint32_t u32At(const _UpdateOp& op, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, op.bytes + offset, 4);
    return value;
}

TEST(UpdateOp, RecordsAre32BytesWithTheirFieldsAtTheWrittenOffsets) {
    EXPECT_EQ(sizeof(_UpdateOp), 32u);
    static const std::uint32_t pixels[4] = {};
    // The pitch is minus 640 * 4, so the check at offset 24 also shows that the sign survives.
    const _UpdateOp define = updateOps::defineSurface(3, 640, 480, "NM32", pixels, -2560);
    EXPECT_EQ(u16At(define, 0), 10);
    EXPECT_EQ(define.bytes[4], 3);
    EXPECT_EQ(u16At(define, 6), 640);
    EXPECT_EQ(u16At(define, 8), 480);
    EXPECT_EQ(std::memcmp(define.bytes + 10, "NM32", 4), 0);
    std::uint64_t address;
    std::memcpy(&address, define.bytes + 16, 8);
    EXPECT_EQ(address, reinterpret_cast<std::uintptr_t>(pixels));
    EXPECT_EQ(static_cast<std::int32_t>(u32At(define, 24)), -2560);

    // Source and destination have width and height swapped, so mixing up the two rectangles would
    // be noticed.
    const _UpdateOp place =
        updateOps::placeSurface(1, {0, 0, 640, 480}, {0, 0, 480, 640}, 0, noColourKey, 1);
    EXPECT_EQ(u16At(place, 0), 1);
    EXPECT_EQ(place.bytes[4], 1);
    // One 32-bit read covers both 16-bit fields, at 6 and 8.
    EXPECT_EQ(u32At(place, 6), 0u) << "source x and y";
    EXPECT_EQ(u16At(place, 10), 640);
    EXPECT_EQ(u16At(place, 12), 480);
    EXPECT_EQ(u16At(place, 18), 480);
    EXPECT_EQ(u16At(place, 20), 640);
    EXPECT_EQ(u16At(place, 22), 0);
    EXPECT_EQ(u32At(place, 24), 0xFFFFFFFFu);
    EXPECT_EQ(u16At(place, 28), 1);

    const _UpdateOp damage = updateOps::damage(2, {10, 20, 30, 40});
    const std::uint16_t expected[] = {5, 0, 2, 10, 20, 30, 40};
    // The surface id at offset 4 is a single byte, so index 2 is compared as a byte and the others
    // as 16-bit values at twice their index.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(i == 2 ? damage.bytes[4] : u16At(damage, i * 2), expected[i]) << "field " << i;

    const _UpdateOp whole = updateOps::wholeDamage(4, true);
    EXPECT_EQ(u16At(whole, 0), 13);
    EXPECT_EQ(whole.bytes[14], 1);
    const _UpdateOp reset = updateOps::reset(8, 77);
    EXPECT_EQ(reset.bytes[4], 8);
    EXPECT_EQ(reset.reset.syncId, 77);
}

TEST(UpdateOp, KindsKeepTheirByteValues) {
    // The number is what stands at the start of a record, as in the checks for 10, 1, 5 and 13
    // above, so renumbering a kind changes what a record means.
    const std::pair<UpdateOpKind, int> kinds[] = {
        {UpdateOpKind::DefineSurface32, 0},
        {UpdateOpKind::PlaceSurface, 1},
        {UpdateOpKind::HideSurface, 2},
        {UpdateOpKind::RemoveSurface, 3},
        {UpdateOpKind::Flip, 4},
        {UpdateOpKind::Damage, 5},
        {UpdateOpKind::Move, 6},
        {UpdateOpKind::EndOfFrame, 7},
        {UpdateOpKind::Reset, 8},
        {UpdateOpKind::SyncAnswer, 9},
        {UpdateOpKind::DefineSurface, 10},
        {UpdateOpKind::NoOperation, 11},
        {UpdateOpKind::Present, 12},
        {UpdateOpKind::WholeDamage, 13},
        {UpdateOpKind::SignalViewers, 14},
    };
    for (const auto& [kind, value] : kinds)
        EXPECT_EQ(static_cast<int>(kind), value);
}

TEST(UpdateOp, HostRectanglesAreClippedToSixteenBitsBeforeTheyAreStored) {
    struct Case {
        sys::geometry::RectL in;
        sys::geometry::RectL out;
    };
    // The limit is 32767. From x 32760 a width of 100 keeps 7; a start of -5 moves to 0 and costs
    // 5 of the 20. A rectangle wholly beyond the limit keeps x at 32767 with no size. In the last
    // row x plus width exceeds 32 bits, so the edge cannot be computed in that type.
    const Case cases[] = {
        {{10, 20, 30, 40}, {10, 20, 30, 40}},         {{32760, 0, 100, 10}, {32760, 0, 7, 10}},
        {{40000, 0, 10, 10}, {32767, 0, 0, 0}},       {{-5, -5, 20, 20}, {0, 0, 15, 15}},
        {{0, 0, 70000, 70000}, {0, 0, 32767, 32767}}, {{2147483000, 0, 2000, 5}, {32767, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const _UpdateOp op = updateOps::damage(0, c.in);
        EXPECT_EQ(
            (sys::geometry::RectL{op.damage.x, op.damage.y, op.damage.width, op.damage.height}),
            c.out)
            << c.in;
        EXPECT_GE(op.damage.width, 0);
    }
}

} // namespace
} // namespace vx::dez::update
