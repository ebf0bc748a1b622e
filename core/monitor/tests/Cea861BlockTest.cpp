#include "core/monitor/edid/Cea861Block.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

using test::ceaBlockWithHdmi;
using test::detailedDescriptor;
using test::sealBlock;

using test::timingNames;

// A block whose collection is the given data blocks, then the given descriptors.
EdidBlock ceaBlock(const std::vector<std::uint8_t>& collection,
                   const std::vector<EdidDescriptor>& descriptors = {}) {
    EdidBlock block{};
    block[0] = 0x02;
    block[1] = 0x03;
    std::copy(collection.begin(), collection.end(), block.begin() + 4);
    std::size_t offset = 4 + collection.size();
    block[2] = static_cast<std::uint8_t>(offset);
    for (const EdidDescriptor& descriptor : descriptors) {
        std::copy(descriptor.begin(), descriptor.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += 18;
    }
    sealBlock(block.data());
    return block;
}

TEST(Cea861Block, VideoAndHdmiBlocksGiveTimingsInBlockOrder) {
    const Cea861Block block(ceaBlockWithHdmi());
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(block.dataBlockCount(), 3);
    const VideoTimings timings = block.vicTimings();
    EXPECT_EQ(timingNames(timings),
              (std::vector<std::string>{"1920x1080 @ 60Hz VIC 16", "1280x720 @ 60Hz VIC 4",
                                        "720x480 @ 60Hz VIC 2,3", "720x480 @ 60Hz VIC 2,3",
                                        "3840x2160 @ 30Hz HDMI VIC 1"}));
    EXPECT_EQ(timings[2].vic, 3);
    EXPECT_EQ(timings[3].vic, 2);
    EXPECT_EQ(timingNames(block.nativeTimings()),
              (std::vector<std::string>{"1280x1024 @ 60Hz EDID"}));
}

TEST(Cea861Block, UnknownVicsAndOtherVendorsContributeNothing) {
    const Cea861Block block(ceaBlock({0x43, 0x00, 0x7F, 0x90, 0x65, 0x03, 0x0C, 0x01, 0x10, 0x00}));
    EXPECT_EQ(timingNames(block.vicTimings()),
              (std::vector<std::string>{"1920x1080 @ 60Hz VIC 16"}));
}

TEST(Cea861Block, BytesFrom193AreEightBitVicsAndOnly129To192CarryTheNativeFlag) {
    struct Case {
        std::uint8_t descriptor;
        std::int32_t vic;
        bool native;
        const char* timing; // empty: the VIC has no timing and contributes nothing
    };
    const Case cases[] = {
        {0x10, 16, false, "1920x1080 @ 60Hz VIC 16"},
        {0x90, 16, true, "1920x1080 @ 60Hz VIC 16"},
        {0x81, 1, true, "640x480 @ 60Hz VIC 1"},
        {0x61, 97, false, "3840x2160 @ 60Hz VIC 97"},
        {0xC0, 64, true, ""},
        // 8-bit VICs: none of them is one of 97 to 107 with its top bit set.
        {0xC1, 193, false, ""},
        {0xE1, 225, false, ""},
        {0xE2, 226, false, ""},
        {0xEB, 235, false, ""},
        {0x80, 128, false, ""},
        {0xFF, 255, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortVideoDescriptorVic(c.descriptor), c.vic) << int{c.descriptor};
        EXPECT_EQ(shortVideoDescriptorIsNative(c.descriptor), c.native) << int{c.descriptor};
        const Cea861Block block(ceaBlock({0x41, c.descriptor}));
        const std::vector<std::string> expected =
            *c.timing ? std::vector<std::string>{c.timing} : std::vector<std::string>{};
        EXPECT_EQ(timingNames(block.vicTimings()), expected) << int{c.descriptor};
    }

    // A television announcing VIC 226 is offered none of the 4096x2160 modes.
    DisplayModeNotes notes;
    const Cea861Block tv(ceaBlock({0x42, 0x90, 0xE2}));
    EXPECT_EQ(timingNames(tv.vicTimings()), (std::vector<std::string>{"1920x1080 @ 60Hz VIC 16"}));
    const std::string text = tv.text(notes);
    EXPECT_NE(text.find(" Code 226 = Unknown (not native) : Unsupported\n"), std::string::npos)
        << text;
    EXPECT_EQ(notes.count({4096, 2160, 24, 24}), 0u);
}

TEST(Cea861Block, ABrokenChecksumOrTagMakesTheBlockInvalid) {
    EdidBlock bytes = ceaBlockWithHdmi();
    bytes[1] = 0x01; // another revision, sealed again: still used
    sealBlock(bytes.data());
    EXPECT_TRUE(Cea861Block(bytes).isValid());
    bytes[60] ^= 0x01;
    EXPECT_FALSE(Cea861Block(bytes).isValid());
    EdidBlock tag = ceaBlockWithHdmi();
    tag[0] = 0x03;
    sealBlock(tag.data());
    EXPECT_FALSE(Cea861Block(tag).isValid());
}

TEST(Cea861Block, DescriptorAreaBoundsAndStops) {
    const EdidDescriptor hd = detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5);
    const EdidDescriptor sxga = detailedDescriptor(108000, 1280, 408, 48, 112, 1024, 42, 1, 3);
    const EdidDescriptor analogue =
        detailedDescriptor(65000, 1024, 320, 24, 136, 768, 38, 3, 6, 0x00);
    // d = 4: no data blocks, descriptors from byte 4.
    const Cea861Block three(ceaBlock({}, {hd, sxga, analogue, EdidDescriptor{}}));
    EXPECT_EQ(three.dataBlockCount(), 0);
    EXPECT_EQ(three.nativeDescriptors().size(), 3u);
    // The analogue one is dropped; the rest sorted.
    EXPECT_EQ(timingNames(three.nativeTimings()),
              (std::vector<std::string>{"1280x1024 @ 60Hz EDID", "1920x1080 @ 60Hz EDID"}));

    EdidBlock none = ceaBlock({}, {hd});
    none[2] = 0;
    sealBlock(none.data());
    EXPECT_TRUE(Cea861Block(none).nativeDescriptors().empty());
    EXPECT_EQ(Cea861Block(none).dataBlockCount(), 0);

    // A descriptor that would end at byte 128 is not read.
    EdidBlock late{};
    late[0] = 0x02;
    late[2] = 110;
    std::copy(hd.begin(), hd.end(), late.begin() + 110);
    sealBlock(late.data());
    EXPECT_TRUE(Cea861Block(late).nativeDescriptors().empty());
}

TEST(Cea861Block, ACollectionRunningOverTheDescriptorOffsetIsReportedAndUsedAsFarAsItGoes) {
    EdidBlock bytes = ceaBlock({0x43, 0x90, 0x04, 0x03});
    bytes[2] = 6; // the video block claims bytes up to 7
    sealBlock(bytes.data());
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    const Cea861Block block(bytes);
    EXPECT_EQ(block.dataBlockCount(), 1);
    EXPECT_EQ(block.vicTimings().size(), 3u);
    EXPECT_EQ(asserts.count(), 2u) << "once by each walk of the collection";

    // A block that runs past byte 126 contributes only what lies before the checksum byte.
    EdidBlock tail{};
    tail[0] = 0x02;
    tail[2] = 127;
    tail[125] = 0x5F; // video block of 31 bytes, one of them (VIC 16) in the block
    tail[126] = 0x10;
    for (std::size_t i = 4; i < 125; ++i)
        tail[i] = 0x00; // empty blocks of tag 0
    sealBlock(tail.data());
    const VideoTimings timings = Cea861Block(tail).vicTimings();
    ASSERT_EQ(timings.size(), 1u);
    EXPECT_EQ(timings[0].vic, 16);
}

} // namespace
} // namespace vx::sys
