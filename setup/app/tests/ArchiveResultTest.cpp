/*
 * Pins the extraction code that each tested decoder result becomes, compared as plain numbers.
 */
#include "setup/app/files/ArchiveResult.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vx::tk::installer {
namespace {

TEST(ArchiveResult, DecoderResultsMapToTheirExtractionCodes) {
    // Results 1 to 12 move up by two, 16 and 17 go down by one, and 13 to 15, 18, -1 and INT32_MAX
    // share 17.
    const struct {
        std::int32_t decoder;
        std::int32_t extraction;
    } cases[] = {
        {0, 0},   {1, 3},   {2, 4},   {3, 5},   {4, 6},   {5, 7},   {6, 8},
        {7, 9},   {8, 10},  {9, 11},  {10, 12}, {11, 13}, {12, 14}, {13, 17},
        {14, 17}, {15, 17}, {16, 15}, {17, 16}, {18, 17}, {-1, 17}, {INT32_MAX, 17},
    };
    for (const auto& item : cases)
        EXPECT_EQ(static_cast<std::int32_t>(archiveResultOfDecoder(item.decoder)), item.extraction)
            << item.decoder;
}

} // namespace
} // namespace vx::tk::installer
