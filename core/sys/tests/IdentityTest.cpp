/*
 * Checks how an Identity joins a sanitised name and a context into one printable name, and how a
 * WeakIdentity recognises an object after its last owner has let go. The context is settled at
 * construction: the given text, else the parent's, else the object's own address. Later changes to
 * the parent do not reach the child, while the setters change the identity itself and sanitise
 * again.
 */
#include "core/sys/object/Identity.h"
#include "core/sys/object/WeakIdentity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <regex>

namespace vx::sys {
namespace {

// regex_match must cover the whole text, so lower-case digits, a prefix such as 0x or a missing
// leading zero all fail.
bool isAddressText(const std::string& text) {
    return std::regex_match(text, std::regex("[0-9A-F]{16}"));
}

TEST(Identity, SanitisesNameAndContextByteByByte) {
    struct Case {
        std::string text;
        std::string sanitised;
    };
    const Case cases[] = {
        {"Device Manager", "Device_Manager"},   {"ID: 7", "ID__7"},
        {"Gr\xC3\xBC\xC3\x9F", "Gr____"}, // two two-byte characters, four underscores
        {"already_fine_09", "already_fine_09"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Identity::sanitise(c.text), c.sanitised) << c.text;
}

TEST(Identity, DefaultContextIsTheOwnAddressInSixteenHexDigits) {
    Identity identity("Device Manager", "", nullptr);
    const std::string full = identity.getFullName();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(full.rfind("Device_Manager_", 0), 0u) << full;
    EXPECT_TRUE(isAddressText(identity.getContext())) << full;
    // Sixteen digits and the terminator; the zero padding in the format covers addresses with
    // fewer digits.
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&identity)));
    EXPECT_EQ(identity.getContext(), expected);

    Identity unnamed;
    EXPECT_EQ(unnamed.getFullName().front(), '_');
    EXPECT_TRUE(isAddressText(unnamed.getContext()));
}

TEST(Identity, ContextComesFromTheParentWhenNotGivenAndIsCopiedOnce) {
    Identity parent("Head", "Group 1", nullptr);
    Identity child("Output", &parent);
    EXPECT_EQ(child.getContext(), "Group_1");
    EXPECT_EQ(child.getParent(), &parent);
    parent.setContext("Group 2");
    EXPECT_EQ(child.getContext(), "Group_1");

    Identity given("Output", "mine", &parent);
    EXPECT_EQ(given.getContext(), "mine");
}

// The copy lives at another address, so equal contexts show that the text was copied and not
// derived afresh.
TEST(Identity, CopyKeepsTheOriginalsContext) {
    Identity original("Painter", "", nullptr);
    Identity copy(original);
    EXPECT_EQ(copy.getContext(), original.getContext());
    EXPECT_EQ(copy.getFullName(), original.getFullName());
}

TEST(Identity, FullNameOfNullIsNullText) {
    EXPECT_EQ(Identity::fullNameOf(nullptr), "(NULL)");
}

TEST(Identity, SettersSanitise) {
    Identity identity("a", "b", nullptr);
    identity.setName("x y");
    identity.setContext("1.2");
    EXPECT_EQ(identity.getFullName(), "x_y_1_2");
}

// Taken from an object that has gone, it still tells that object apart from a later one, even
// one built at the same address, and it never kept the first alive.
TEST(WeakIdentity, TellsItsObjectFromALaterOneWithoutHoldingIt) {
    struct Base {
        virtual ~Base() = default;
        int value = 0;
    };
    struct Derived : Base {};
    // An independent witness that the object dies: if WeakIdentity kept it alive, this pointer
    // would not expire.
    std::weak_ptr<Derived> watched;
    WeakIdentity identity;
    {
        const auto first = std::make_shared<Derived>();
        watched = first;
        identity = WeakIdentity(first);
        EXPECT_TRUE(identity.isOf(first));
        EXPECT_TRUE(identity.isOf(std::shared_ptr<Base>(first))) << "as any type of the object";
        EXPECT_TRUE(identity.isOf(std::shared_ptr<int>(first, &first->value)))
            << "a pointer sharing the object's ownership";
    }
    EXPECT_TRUE(watched.expired());
    // Empty means that no object was ever given, not that the object has gone.
    EXPECT_FALSE(identity.empty());
    const auto later = std::make_shared<Derived>();
    EXPECT_FALSE(identity.isOf(later));
    EXPECT_FALSE(identity.isOf(std::shared_ptr<Derived>()));

    EXPECT_TRUE(WeakIdentity().empty());
    EXPECT_TRUE(WeakIdentity(std::shared_ptr<Derived>()).empty());
    EXPECT_FALSE(WeakIdentity().isOf(later));
}

} // namespace
} // namespace vx::sys
