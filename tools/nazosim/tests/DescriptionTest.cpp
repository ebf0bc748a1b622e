/*
 * Checks the text form of an adapter description from both sides: a good text must come back with
 * its values in the fields, and each bad text must be refused with an error that begins with a
 * line. The order of lines matters, because an output line opens an output and an edid line after
 * it belongs to that output.
 */
#include "tools/nazosim/AdapterDescription.h"

#include <gtest/gtest.h>

namespace vx::nazosim {

TEST(AdapterDescriptionText, ReadsEveryKey) {
    std::string error;
    // Mixes a comment, an empty line, and decimal and hexadecimal numbers, all of which the parser
    // must take.
    const auto description = parseAdapterDescription("# a Tindle adapter\n"
                                                     "chip 1\n"
                                                     "memory 0x4000000\n"
                                                     "firmware 3.1.4 77\n"
                                                     "sku 0x3001\n"
                                                     "heads 3\n"
                                                     "units 5\n"
                                                     "\n"
                                                     "output 4 present\n"
                                                     "edid 00FFFFFFFFFFFF00\n"
                                                     "output 2 absent\n"
                                                     "network 192.168.77.2:5000\n",
                                                     error);
    ASSERT_TRUE(description) << error;
    EXPECT_EQ(description->chipFamily, 1);
    EXPECT_EQ(description->memorySize, 0x4000000u);
    EXPECT_EQ(description->firmwareVersion[2], 4);
    EXPECT_EQ(description->firmwareBuild, 77u);
    EXPECT_EQ(description->sku, 0x3001u);
    EXPECT_EQ(description->headCount, 3);
    EXPECT_EQ(description->unitCount, 5);
    ASSERT_EQ(description->outputs.size(), 2u);
    // Outputs keep the order of the text. The number after the key is the connector kind and not
    // an index, so kind 4 comes first; present is stored as 3 and absent as 0.
    EXPECT_EQ(description->outputs[0].presence, 3);
    EXPECT_EQ(description->outputs[0].edid.size(), 8u);
    EXPECT_EQ(description->outputs[1].connectorKind, 2);
    EXPECT_EQ(description->outputs[1].presence, 0);
    // The first part of the address is in the highest byte; 77 is 0x4D and lands in bits 8 to 15.
    EXPECT_EQ(description->networkAddress, 0xC0A84D02u);
    EXPECT_EQ(description->networkPort, 5000);
}

TEST(AdapterDescriptionText, RefusesWhatIsNoDescription) {
    // Among these are values just past a limit (heads 0 and 9, units 256, port 65536), an edid
    // before any output, and a hexadecimal part in an address, though other keys take hexadecimal.
    const char* const texts[] = {
        "chip 3",
        "memory -1",
        "firmware 1.2 3",
        "firmware 1.2.300 3",
        "heads 0",
        "heads 9",
        "output 4 maybe",
        "edid 00",
        "output 1 absent\nedid 0G",
        "colour blue",
        "units 0x100",
        "network 192.168.77",
        "network 192.168.77.256",
        "network 192.168.77.2:65536",
        "network 192.168.0x4D.2",
        "network 0.0.0.0",
        "network 10.0.0.1 10.0.0.2",
    };
    for (const char* text : texts) {
        std::string error;
        EXPECT_FALSE(parseAdapterDescription(text, error)) << text;
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << text;
    }
}

} // namespace vx::nazosim
