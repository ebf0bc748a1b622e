#include "core/sys/object/Identity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>

namespace vx::sys {
namespace {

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
    ASSERT_EQ(full.rfind("Device_Manager_", 0), 0u) << full;
    EXPECT_TRUE(isAddressText(identity.getContext())) << full;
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

} // namespace
} // namespace vx::sys
