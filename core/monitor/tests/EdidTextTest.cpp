/*
 * Pins the exact wording of the plain-text EDID report, for whole blocks and for the formatters of
 * single fields. Whole-report cases start from a builder, change a byte or two and search the text
 * of the result; the others hand raw payload bytes straight to a formatter. The CEA formatters
 * also fill a map of mode notes passed in by the caller. Spacing and line ends are part of the
 * expected strings.
 */
#include "core/monitor/edid/Cea861Block.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"

#include "core/monitor/tests/EdidFixtures.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

using test::basePanel;
using test::ceaBlockWithHdmi;
using test::detailedDescriptor;
using test::EdidBuilder;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string dump(const EdidBuilder& builder) {
    return Edid::dumpText(builder.bytes());
}

TEST(EdidText, HeaderLineReportsVersionAndWellFormedness) {
    // rfind with position 0 can match only at the start, so this is a starts-with check. The
    // serial prints in hex: 1e240 is 123456.
    EXPECT_EQ(dump(basePanel())
                  .rfind("\nEDID DATA (v1.3)\n=========\nMonitor Type : VXT1234 (VXT "
                         "Panel)\nMonitor ID   : SN0042\nManufactured : 2015.23\n"
                         "Serial Number: 1e240\n",
                         0),
              0u);
    // Byte 1 belongs to the fixed EDID header, so the block becomes invalid. The checksum still
    // reads valid because the builder's bytes sum correctly with the change in place, and the
    // modes are still listed.
    const std::string broken = dump(basePanel().byte(1, 0x00));
    EXPECT_EQ(broken.rfind("\nEDID DATA (v1.3)(Invalid)\n=========\n", 0), 0u);
    EXPECT_TRUE(contains(broken, "Checksum Valid : 0x"));
    EXPECT_TRUE(contains(broken, "\nDisplay Modes\n=============\n640x480x24@60\n"));
}

TEST(EdidText, DiagonalSwitchesTheReportToThreeDecimals) {
    // 52x32 cm has a diagonal of about 61.1 cm, or 24.0 inches. Printing it changes the number
    // format for what follows, so gamma reads 2.200 here but 2.2 when a zero width leaves no
    // diagonal.
    const std::string sized = dump(basePanel());
    EXPECT_TRUE(contains(sized, "Max image size  : 52x32cm (24\" diagonal, 16:10 ratio)\n"));
    EXPECT_TRUE(contains(sized, "Gamma           : 2.200\n"));
    const std::string projector = dump(basePanel().byte(21, 0));
    EXPECT_TRUE(contains(projector, "Max image size  : 0x32cm - Display may be a projector\n"));
    EXPECT_TRUE(contains(projector, "Gamma           : 2.2\n"));
    EXPECT_TRUE(contains(dump(basePanel().byte(23, 0xFF)), "Gamma not defined here\n"));
}

TEST(EdidText, InputAndFeatureTexts) {
    // In 0xA5 bit 7 means digital, bits 6-4 are 2 for 8 bits per colour, and the low nibble 5 is
    // DisplayPort.
    EXPECT_EQ(Edid::videoInputText(0xA5),
              "Input type      : Digital\nColor bit depth : 8 bits per "
              "Primary Color\nVideo interface : DisplayPort is supported\n");
    EXPECT_EQ(Edid::videoInputText(0xF9), "Input type      : Digital\nColor bit depth : Reserved\n"
                                          "Video interface : Reserved 0x9\n");
    EXPECT_EQ(Edid::videoInputText(0x1E),
              "Input type      : Analog\nSignal level    : 1.0V p-p (0.700, 0.300)\nSetup          "
              " : Display expects a blank-to-black setup or pedestal per appropriate Signal Level "
              "Standard\nSyncs supported : Separate sync, Composite sync (on Hsync), Sync on "
              "green, \n");
    // Bits 4-3 give the display type for analogue input and the colour encodings for digital
    // input; the second argument picks the reading. They are 3 in both 0xFF and 0x18.
    EXPECT_EQ(Edid::featureText(0xFF, false),
              "Preferred Mode    : yes\nMonitor Standby   : yes\nMonitor Suspend   : yes\nGTF "
              "Timing Support: yes\nsRGB Color Space  : yes\nActive Off        : yes\nDisplay "
              "Type      : Undefined\n");
    EXPECT_TRUE(contains(Edid::featureText(0x18, true),
                         "Color Encodings   : RGB 4:4:4 & YCrCb 4:4:4 & YCrCb 4:2:2\n"));
}

TEST(EdidText, RangeLimitsWithASecondaryCurve) {
    // The fifth byte counts in 10 MHz steps, so 17 is 170 MHz, and the next one, 2, selects the
    // secondary curve. M is stored low byte first: 0x58, 0x02 is 0x0258 = 600.
    const std::uint8_t limits[13] = {50, 75, 30, 83, 17, 2, 0, 40, 60, 0x58, 0x02, 128, 40};
    EXPECT_EQ(Edid::rangeLimitsText(limits),
              "Range Limits\n============\nV Rate         : 50 - 75 Hz\nH Rate         : 30 - 83 "
              "KHz\nMax Clock Rate : 170 MHz\nSecondary timing curve :\n  Reserved Byte : 0\n  "
              "startFreq2KHz : 40\n  Cx2           : 60\n  M             : 600\n  K             "
              ": 128\n  Jx2           : 40\n");
    const std::uint8_t future[13] = {50, 75, 30, 83, 17, 4};
    EXPECT_TRUE(contains(Edid::rangeLimitsText(future), "Unknown future timing formula 4\n"));
    EXPECT_TRUE(contains(dump(EdidBuilder()), "No Monitor Range Limits specified\n"));
}

TEST(EdidText, DescriptorTextNamesSyncStereoAndSize) {
    // 148.5 MHz over 2200 x 1125 total pixels gives 60 Hz. In flags 0x7F bit 7 is clear for
    // progressive, and bits 6, 5 and 0 together select side-by-side interleaved stereo.
    EdidDescriptor stereo = detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5, 0x7F);
    const std::string text = Edid::timingDescriptorText(stereo.data());
    EXPECT_TRUE(contains(text, "Detailed Timing 1920x1080x24@60\n===============\n"));
    EXPECT_TRUE(contains(text, "      Side-by-Side interleaved stereo\n"));
    EXPECT_TRUE(contains(text, "flags          : 0x7f\n"));

    // Flags 0x86 set bit 7 for interlaced, leave bits 4-3 at 0 for analogue composite sync, and
    // give syncSignal2 = 3 in bits 2-1. The clock alone would yield a plain 60 Hz over 1344 x 806.
    const EdidDescriptor analogue =
        detailedDescriptor(65000, 1024, 320, 24, 136, 768, 38, 3, 6, 0x86);
    const std::string analogueText = Edid::timingDescriptorText(analogue.data());
    EXPECT_TRUE(contains(analogueText, "Detailed Timing (invalid)\n"));
    EXPECT_TRUE(contains(analogueText, "      !!!!! Interlaced !!!!!\n"));
    EXPECT_TRUE(
        contains(analogueText, "      syncSignal1 = 0 = AnalogueComposite (Unsupported)\n"));
    EXPECT_TRUE(contains(analogueText, "      syncSignal2 = 3 = Serrate (Hsync during Vsync), Sync "
                                       "pulses on RGB (Unsupported)\n"));
    EXPECT_TRUE(contains(analogueText, "VideoTiming(Invalid) ... could be 0 0 0 0 0 0 POS"));

    const EdidDescriptor composite =
        detailedDescriptor(65000, 1024, 320, 24, 136, 768, 38, 3, 6, 0x12);
    EXPECT_TRUE(
        contains(Edid::timingDescriptorText(composite.data()),
                 "syncSignal2 = 1 = No serration, Composite Polarity: Hsync Pos (Unsupported)\n"));
    EXPECT_TRUE(contains(text, "ImageSize      : 528x297mm (23.9\" diagonal, 16:9 ratio)\n"));
    EXPECT_TRUE(contains(text, "148.500MHz"));
}

TEST(EdidText, ModeTableRecordsEverySourceAndItsRejections) {
    // Two analogue descriptors: the second's rejection replaces the first's.
    const std::string analogue =
        dump(EdidBuilder()
                 .descriptor(0, detailedDescriptor(65000, 1024, 320, 24, 136, 768, 38, 3, 6, 0x00))
                 .descriptor(1, detailedDescriptor(40000, 800, 256, 40, 128, 600, 28, 1, 4, 0x00))
                 .standardTimings({0x0001, 0x8081}));
    EXPECT_TRUE(contains(analogue, "Preferred Mode : Is invalid or unsupported\n\n"));
    // Both rejected descriptors are filed under the empty mode 0x0x24@0, so one line stands for
    // two. Code 0x0001 decodes to (1 + 31) * 8 = 256 wide, 16:10, 60 Hz, but its timing comes out
    // at 54 Hz and the entry keeps that reason.
    EXPECT_TRUE(contains(analogue, "\nDisplay Modes\n=============\n"
                                   "0x0x24@0 - rejected: Timing descriptor #2\n"
                                   "256x160x24@60 - rejected: calculated 54Hz\n"
                                   "1280x1024x24@60\n\n"));
    EXPECT_TRUE(contains(dump(EdidBuilder().byte(24, 0)), "No Preferred Mode specified\n\n"));
    EXPECT_TRUE(contains(dump(EdidBuilder()), "No timing descriptors\n"));
}

TEST(EdidText, ExtensionSummaryAndChecksums) {
    EdidBuilder builder = basePanel();
    for (int k = 0; k < 7; ++k)
        builder.extension(ceaBlockWithHdmi());
    EdidBytes bytes = builder.bytes();
    // Claims nine extensions where seven were added, which leaves the 2 reported as ignored. The
    // base block must sum to 0 modulo 256, so the checksum drops by the 2 that the count gained.
    bytes[126] = 9;
    bytes[127] = static_cast<std::uint8_t>(bytes[127] - 2);
    const std::string text = Edid::dumpText(bytes);
    EXPECT_TRUE(contains(text, "-> 9 extension blocks present\n"));
    EXPECT_TRUE(contains(text, "-> Extension 6 : 02 : EIA/CEA 861 standard Timing Extension block "
                               "is not valid\n"));
    EXPECT_TRUE(contains(text, "-> EDID claims to have a further 2 blocks, ignored\n"));
    EXPECT_TRUE(contains(text, "No EDID extension blocks found\n") == false);
    EXPECT_TRUE(contains(dump(basePanel()), "No EDID extension blocks found\n"));

    EdidBytes broken = basePanel().extension(ceaBlockWithHdmi()).bytes();
    // Byte 130 is offset 2 of the first extension, which starts at 128. Flipping it after the
    // bytes are built spoils that block's sum and leaves the base block as it was.
    broken[130] ^= 1;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Checksum Invalid : 0x%x vs expected 0x%x\n",
                  broken[127], broken[127]);
    const std::string brokenText = Edid::dumpText(broken);
    EXPECT_TRUE(contains(brokenText, expected)) << brokenText;
    EXPECT_TRUE(contains(brokenText, "-> Extension 0 : 02 : EIA/CEA 861 standard Timing Extension "
                                     "block is not valid\n"));
}

TEST(EdidText, CeaBlockTexts) {
    DisplayModeNotes notes;
    const std::uint8_t video[] = {0x90, 0x3C};
    EXPECT_EQ(cea861VideoText(video, 2, notes),
              "Video :\n Code 16 = 1920x1080 @ 60Hz                 ( NATIVE )\n Code 60 = Unknown "
              "(not native) : Unsupported\n");
    EXPECT_EQ(notes.at({1920, 1080, 24, 60}), "1920x1080x24@60");

    // Each format takes three bytes. 0x15 is format 2 with 5 + 1 = 6 channels, and its third byte
    // 0x50 means 80 * 8 = 640 kbit/s. 0x7F is reserved format 15, whose last byte prints raw.
    const std::uint8_t audio[] = {0x09, 0x07, 0x07, 0x15, 0x07, 0x50, 0x7F, 0x00, 0x01};
    EXPECT_EQ(
        cea861AudioText(audio, 9),
        "Audio :\n 2 channels of format Linear PCM IEC 60958 32kHz 44.1kHz 48kHz 16bit 20bit "
        "24bit 6 channels of format AC-3 32kHz 44.1kHz 48kHz Max bit rate=640kbit/s 8 channels "
        "of format Reserved 15, Vendor Byte 3 = 0x01");

    const std::uint8_t vendor[] = {0x00, 0x1B, 0xC5, 0x0A};
    EXPECT_EQ(cea861VendorText(vendor, 4), "Vendor specific :0x00, 0x1b, 0xc5, 0x0a");

    // Both latency groups: 3D flag and VIC count at positions 12 and 13.
    const std::uint8_t hdmi[] = {0x03, 0x0C, 0x00, 0x10, 0x00, 0x80, 0x00, 0xE9,
                                 21,   0,    255,  252,  0x80, 0x21, 3};
    // A latency byte n means (n - 1) * 2 ms, so 21 is 40 ms; 0 is unknown, 255 unsupported, and
    // 252 is above the allowed range. The top three bits of 0x21 announce one HDMI VIC, the 3 that
    // follows, and the lower five a 3D length of 1.
    EXPECT_EQ(hdmiVendorText(hdmi, sizeof hdmi),
              "Vendor HDMI : Source Physical Address = 16 0, Sink supports AI (from ACP or ISRC), "
              "Max TMDS Unknown, Latency fields: Video latency = 40ms, Audio latency = Unknown, "
              "Interlaced latency fields: Progressive Video latency = 40ms, Progressive Audio "
              "latency = Unknown, Interlaced Video latency = not supported, Interlaced Audio "
              "latency = value not allowed, Content Type Game, Content Type Graphics, 3D present, "
              "HDMI Video Present: VICs - 4Kx2Kp23.98/24Hz, 3D VICs present, ");

    const Cea861Block block(ceaBlockWithHdmi());
    DisplayModeNotes blockNotes;
    const std::string text = block.text(blockNotes);
    EXPECT_EQ(text.rfind("NATIVE detailed timing descriptors in EDID: 1 (according to CEA861 "
                         "extension)\n\nDetailed Timing 1280x1024x24@60\n",
                         0),
              0u);
    EXPECT_TRUE(contains(text, "Monitor supports basic audio\n21 bytes of CEA Data Block "
                               "Collection: 0x44, 0x90, 0x04, 0x03, 0x02, 0x23,"));
    EXPECT_TRUE(contains(text, "\nBlock start tag 2 (4 bytes) : Video :\n"));
    EXPECT_TRUE(contains(text, "\nBlock start tag 1 (3 bytes) : Audio :\n"));
    // Notes are keyed by mode, so video codes 3 and 2, both 720x480 at 60 Hz, share one entry.
    EXPECT_EQ(blockNotes.size(), 4u);
}

} // namespace
} // namespace vx::sys
