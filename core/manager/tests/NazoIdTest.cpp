/*
 * Pins down two small value types: the id that joins a device name and a display index as
 * "NAME^INDEX", and the availability event with its numeric kinds. The cases cover parsing of odd
 * text, ordering, equality and the client field.
 */
#include "core/manager/nazo/NazoId.h"
#include "core/manager/nazo/DeviceEvents.h"

#include <gtest/gtest.h>

#include <map>

namespace vx::nazo {
namespace {

TEST(NazoId, TextFormRoundTripsAndSplitsAtTheLastSeparator) {
    struct Case {
        const char* text;
        const char* name;
        std::int32_t index;
    };
    // The index is read as far as its digits go and clamped to the 32-bit range, so 99999999999
    // becomes 2147483647. The lowest value is written as a subtraction because 2147483648 does not
    // fit an int before it is negated.
    const Case cases[] = {
        {"NULLVX3^0", "NULLVX3", 0},
        {"A^B^3", "A^B", 3},      // the first separator stays in the name
        {"USB_x^", "USB_x", 0},   // nothing after the separator
        {"USB_x", "USB_x", 0},    // no separator
        {"X^ \t+12abc", "X", 12}, // white space, sign, trailing letters
        {"X^-7", "X", -7},        // negative index
        {"X^99999999999", "X", 2147483647},
        {"X^-99999999999", "X", -2147483647 - 1},
        {"X^2147483648", "X", 2147483647},
        {"X^-2147483648", "X", -2147483647 - 1},
        {"X^abc", "X", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        const NazoId id = NazoId::fromString(c.text);
        EXPECT_EQ(id.name(), c.name) << c.text;
        EXPECT_EQ(id.index(), c.index) << c.text;
    }
    EXPECT_EQ(NazoId("NULLVX3", 0).toString(), "NULLVX3^0");
    // The text is "USB_1f^a^-5"; splitting at the last separator gives the name back whole.
    EXPECT_EQ(NazoId::fromString(NazoId("USB_1f^a", -5).toString()), NazoId("USB_1f^a", -5));
}

TEST(NazoId, OrdersByTextBytewiseAndComparesByNameAndIndex) {
    // "X^10" sorts before "X^2" because '1' comes before '2'; the indexes are not compared as
    // numbers.
    EXPECT_TRUE(NazoId("X", 10) < NazoId("X", 2));
    EXPECT_FALSE(NazoId("X", 2) < NazoId("X", 10));
    EXPECT_TRUE(NazoId("X", 1) < NazoId("X_", 0)); // the separator 0x5E sorts before '_' 0x5F
    // Both texts parse to index 3, and how the number was spelled is not kept.
    EXPECT_EQ(NazoId::fromString("X^+3"), NazoId::fromString("X^03"));
    EXPECT_NE(NazoId("X", 3), NazoId("Y", 3));

    std::map<NazoId, int> byId{{NazoId("X", 2), 2}, {NazoId("X", 10), 10}};
    EXPECT_EQ(byId.begin()->second, 10);
}

TEST(NazoAvailabilityEvent, OnlyTheClientAttachedKindCarriesAClient) {
    EXPECT_EQ(NazoAvailabilityEvent::available("A^0").kind, 1);
    EXPECT_EQ(NazoAvailabilityEvent::clientAttached("A^0", "c").kind, 2);
    EXPECT_EQ(NazoAvailabilityEvent::clientAttached("A^0", "c").client, "c");
    EXPECT_EQ(NazoAvailabilityEvent::clientDetached("A^0").kind, 3);
    EXPECT_EQ(NazoAvailabilityEvent::unavailable("A^0").kind, 4);
    for (const NazoAvailabilityEvent& event :
         {NazoAvailabilityEvent::available("A^0"), NazoAvailabilityEvent::clientDetached("A^0"),
          NazoAvailabilityEvent::unavailable("A^0")})
        EXPECT_TRUE(event.client.empty());
}

} // namespace
} // namespace vx::nazo
