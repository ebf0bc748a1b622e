/*
 * Writes small pictures with writePng and checks the outcome: the first test reads the file back
 * and compares its signature and size fields, the second expects false for a picture without
 * pixels and for a path in a missing folder.
 */
#include "tools/nazosim/PngPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vx::nazosim {

TEST(PngPicture, WritesAnRgbFileOfThePictureSize) {
    nazo::vx3::encoder::test::Picture picture;
    picture.width = 3;
    picture.height = 2;
    // 3 x 2 pixels of 3 bytes each make 18.
    picture.rgb.assign(18, 0x80);
    const auto path = std::filesystem::temp_directory_path() / "nazosim-picture-test.png";
    std::string error;
    ASSERT_TRUE(writePng(picture, path.string(), error)) << error;
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::filesystem::remove(path);
    // Stops the test on a short file, since the checks below index up to byte 23.
    ASSERT_GE(bytes.size(), 24u);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
    // The header chunk: width and height, big-endian, at bytes 16 and 20.
    EXPECT_EQ(bytes[19], 3);
    EXPECT_EQ(bytes[23], 2);
}

TEST(PngPicture, RefusesAnEmptyPictureAndAnUnwritablePath) {
    std::string error;
    EXPECT_FALSE(writePng({}, "unused.png", error));
    nazo::vx3::encoder::test::Picture picture;
    picture.width = 1;
    picture.height = 1;
    picture.rgb.assign(3, 0);
    EXPECT_FALSE(writePng(picture, "/nonexistent-folder/x.png", error));
    EXPECT_FALSE(error.empty());
}

} // namespace vx::nazosim
