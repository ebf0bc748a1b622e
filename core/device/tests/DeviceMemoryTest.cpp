#include "core/device/device/DeviceMemory.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::device::test {

TEST(DeviceMemory, EachFamilyNeedsItsMinimumForItsHeads) {
    struct Case {
        ChipFamily family;
        std::uint8_t heads;
        std::uint64_t minimum;
    };
    for (const Case& c :
         {Case{ChipFamily::Pexa, 1, 23'187'456}, Case{ChipFamily::Pexa, 2, 46'374'912},
          Case{ChipFamily::Korren, 1, 79'626'240}, Case{ChipFamily::Korren, 2, 159'252'480},
          Case{ChipFamily::Korren, 3, 79'626'240}, Case{ChipFamily::Korren, 4, 106'168'320},
          Case{ChipFamily::Tindle, 4, 0}}) {
        EXPECT_EQ(minimumDeviceMemory(c.family, c.heads), c.minimum)
            << "family " << static_cast<int>(c.family) << " with " << int{c.heads} << " heads";
    }
}

TEST(DeviceMemory, ExactlyTheMinimumPassesAndOneByteLessIsRefusedWithTheDevicesFigures) {
    EXPECT_NO_THROW(requireDeviceMemory("USB#1", ChipFamily::Pexa, 2, 2 * 23'187'456));
    try {
        requireDeviceMemory("USB#1", ChipFamily::Pexa, 2, 2 * 23'187'456 - 1);
        FAIL() << "one byte too little was accepted";
    } catch (const InsufficientDeviceMemoryException& error) {
        EXPECT_STREQ(error.what(), "Device USB#1 has only 46374911 bytes of memory. Minimum "
                                   "required is 46374912 bytes");
    }
    EXPECT_NO_THROW(requireDeviceMemory("USB#2", ChipFamily::Tindle, 2, 0));
    EXPECT_THROW(requireDeviceMemory("USB#3", ChipFamily::Korren, 2, 159'252'479),
                 InsufficientDeviceMemoryException);
}

} // namespace vx::nazo::vx3::device::test
