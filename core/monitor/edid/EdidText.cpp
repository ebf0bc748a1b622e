/*
 * Turns raw EDID bytes into a readable report. dumpText walks the image once from the version to
 * the checksum and calls the smaller text functions for the input, feature, range-limit and timing
 * parts. Meanwhile it gathers a note per display mode, which it prints as one list after the
 * extension blocks have been read. Raw fields are printed even where the timing made from them is
 * invalid, so that the report shows what the monitor sent. The functions only read the image and
 * return strings.
 */
#include "core/monitor/edid/Cea861Block.h"
#include "core/monitor/edid/DetailedTimingFields.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/VideoTimingBlock.h"
#include "core/monitor/modes/StandardTimingCode.h"

#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace vx::sys {
namespace {

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

// Three significant digits, then every later number of the stream with three decimals.
void writeDiagonal(std::ostream& stream, double inches) {
    stream.precision(3);
    stream << inches;
    stream << std::fixed;
}

// Goes back to decimal at once, because std::hex would otherwise stick to every later integer of
// the stream.
void writeHex(std::ostream& stream, unsigned value) {
    stream << std::hex << value << std::dec;
}

std::string modeText(const DisplayMode& mode) {
    return DisplayMode::toString(mode);
}

// Entries 0 and 1 are equal because the lowest bit has no meaning while the two upper stereo bits
// are zero. The mask keeps the index within the eight entries.
const char* stereoText(unsigned index) {
    static const char* const texts[] = {
        "Normal display; no stereo",
        "Normal display; no stereo",
        "Field sequential stereo, right image when stereo sync. = 1",
        "2-way interleaved stereo, right image on even lines",
        "Field sequential stereo, left image when stereo sync. = 1",
        "2-way interleaved stereo, left image on even lines",
        "4-way interleaved stereo",
        "Side-by-Side interleaved stereo",
    };
    return texts[index & 7];
}

} // namespace

// Bit 7 decides how the other bits are read. 0xA5 is digital with depth code 2 and interface code
// 5: 8 bits per primary colour over DisplayPort.
std::string Edid::videoInputText(std::uint8_t input) {
    std::ostringstream text;
    if (input & 0x80) {
        text << "Input type      : Digital\n";
        const unsigned depth = (input >> 4) & 0x07;
        text << "Color bit depth : ";
        if (depth == 0)
            text << "Undefined";
        else if (depth == 7)
            text << "Reserved";
        else
            text << 2 * depth + 4 << " bits per Primary Color";
        text << "\n";
        static const char* const interfaces[] = {"Undefined",           "DVI is supported",
                                                 "HDMI-a is supported", "HDMI-b is supported",
                                                 "MDDI is supported",   "DisplayPort is supported"};
        const unsigned kind = input & 0x0F;
        text << "Video interface : ";
        // The nibble can reach 15 but the table has six entries, so this test guards the index.
        if (kind < 6) {
            text << interfaces[kind];
        } else {
            text << "Reserved 0x";
            writeHex(text, kind);
        }
        text << "\n";
    } else {
        // Bits 6 and 5 pick the level, so the index cannot leave the four entries. The lower bits
        // are independent flags, and several syncs can be listed in one line.
        static const char* const levels[] = {"1.0V p-p (0.700, 0.300)", "1.0V p-p (0.714, 0.286)",
                                             "1.4V p-p (1.000, 0.400)", "0.7V p-p (0.700, 0.000)"};
        text << "Input type      : Analog\n"
             << "Signal level    : " << levels[(input >> 5) & 0x03] << "\n"
             << "Setup           : "
             << ((input & 0x10) ? "Display expects a blank-to-black setup or pedestal per "
                                  "appropriate Signal Level Standard"
                                : "Standard")
             << "\n"
             << "Syncs supported : " << ((input & 0x08) ? "Separate sync, " : "")
             << ((input & 0x04) ? "Composite sync (on Hsync), " : "")
             << ((input & 0x02) ? "Sync on green, " : "")
             << ((input & 0x01) ? "Serration of the Vsync, " : "") << "\n";
    }
    return text.str();
}

std::string Edid::featureText(std::uint8_t features, bool digital) {
    std::ostringstream text;
    text << "Preferred Mode    : " << yesNo(features & 0x02) << "\n"
         << "Monitor Standby   : " << yesNo(features & 0x80) << "\n"
         << "Monitor Suspend   : " << yesNo(features & 0x40) << "\n"
         << "GTF Timing Support: " << yesNo(features & 0x01) << "\n"
         << "sRGB Color Space  : " << yesNo(features & 0x04) << "\n"
         << "Active Off        : " << yesNo(features & 0x20) << "\n";
    // Bits 4 and 3 mean colour encodings on a digital input and the display type on an analog one,
    // hence the digital parameter. 0x0A gives code 1: YCrCb 4:4:4 on digital, RGB Color on analog.
    const unsigned kind = (features >> 3) & 0x03;
    if (digital) {
        static const char* const encodings[] = {"", " & YCrCb 4:4:4", " & YCrCb 4:2:2",
                                                " & YCrCb 4:4:4 & YCrCb 4:2:2"};
        text << "Color Encodings   : RGB 4:4:4" << encodings[kind];
    } else {
        static const char* const types[] = {"Monochrome", "RGB Color", "Non-RGB Color",
                                            "Undefined"};
        text << "Display Type      : " << types[kind];
    }
    text << "\n";
    return text.str();
}

// Needs all 13 bytes from byte 5 of the descriptor, because the secondary curve reads up to
// limits[12]. The unsigned{} conversions keep the stream from writing a byte as a character.
std::string Edid::rangeLimitsText(const std::uint8_t* limits) {
    std::ostringstream text;
    text << "Range Limits\n============\n"
         << "V Rate         : " << unsigned{limits[0]} << " - " << unsigned{limits[1]} << " Hz\n"
         << "H Rate         : " << unsigned{limits[2]} << " - " << unsigned{limits[3]} << " KHz\n"
         << "Max Clock Rate : " << limits[4] * 10 << " MHz\n";
    // This byte says how the rest is laid out; only value 2 gives the following bytes a meaning
    // here, so they are not printed for others.
    switch (limits[5]) {
    case 0:
        text << "No secondary timing curve\n";
        break;
    case 2:
        // M is the one two-byte value, low byte first: 128 and 2 give 640. The names Cx2 and Jx2
        // say that the stored numbers are doubled, and they are printed that way.
        text << "Secondary timing curve :\n"
             << "  Reserved Byte : " << unsigned{limits[6]} << "\n"
             << "  startFreq2KHz : " << unsigned{limits[7]} << "\n"
             << "  Cx2           : " << unsigned{limits[8]} << "\n"
             << "  M             : " << (limits[9] | limits[10] << 8) << "\n"
             << "  K             : " << unsigned{limits[11]} << "\n"
             << "  Jx2           : " << unsigned{limits[12]} << "\n";
        break;
    default:
        text << "Unknown future timing formula " << unsigned{limits[5]} << "\n";
        break;
    }
    return text.str();
}

std::string Edid::timingDescriptorText(const std::uint8_t* d) {
    // The descriptor is decoded twice. timingFromDescriptor clears what it does not support, such
    // as interlaced timings, while detailedTimingFields keeps the stored fields, which the lines
    // below print in both cases.
    const VideoTiming timing = timingFromDescriptor(d);
    const bool valid = timing.isValid();
    const DetailedTimingFields f = detailedTimingFields(d);
    // Bits 4 and 3 of the flags; 3 is digital separate sync, the kind that timingFromDescriptor
    // accepts.
    const unsigned syncType = (f.flags >> 3) & 0x03;

    std::ostringstream text;
    // The stored clock counts 10 kHz units and is printed in Hz: bytes 02 3A are 14850, so
    // 148500000. The largest value, 655350000, still fits 32 bits.
    text << "Detailed Timing " << (valid ? modeText(timing.toDisplayMode(24)) : "(invalid)")
         << "\n===============\n"
         << "Pixel Clock    : " << (d[0] | d[1] << 8) * 10000u << "\n"
         << "hActive        : " << f.horizontal.active << "\n"
         << "hBlanking      : " << f.horizontal.blank << "\n"
         << "hFrontPorch    : " << f.horizontal.offset << "\n"
         << "hSyncPulseWidth: " << f.horizontal.sync << "\n"
         << "hBorder        : " << f.horizontal.border << "\n"
         << "hBackPorch     : " << f.horizontal.backPorch() << "\n"
         << "vActive        : " << f.vertical.active << "\n"
         << "vBlanking      : " << f.vertical.blank << "\n"
         << "vFrontPorch    : " << f.vertical.offset << "\n"
         << "vSyncPulseWidth: " << f.vertical.sync << "\n"
         << "vBackPorch     : " << f.vertical.backPorch() << "\n"
         << "vBorder        : " << f.vertical.border << "\n"
         << "flags          : 0x";
    writeHex(text, f.flags);
    // The stereo index is put together from flag bits 6, 5 and 0, in that order. Flags of 0x20
    // give index 2, the field sequential entry with the right image at sync 1.
    text << "\n"
         << "      " << ((f.flags & 0x80) ? "!!!!! Interlaced !!!!!" : "      Progressive") << "\n"
         << "      "
         << stereoText(((f.flags >> 6) & 1) << 2 | ((f.flags >> 5) & 1) << 1 | (f.flags & 1))
         << "\n";
    static const char* const syncNames[] = {"AnalogueComposite (Unsupported)",
                                            "BipolarComposite (Unsupported)",
                                            "DigitalComposite (Unsupported)", "DigitalSeparate"};
    text << "      syncSignal1 = " << syncType << " = " << syncNames[syncType] << "\n"
         << "      syncSignal2 = " << ((f.flags >> 1) & 0x03);
    // Bits 2 and 1 are polarities only for separate sync. For the other types bit 2 tells about
    // serration, and bit 1 is a polarity for digital composite or the choice of sync lines for
    // analog.
    if (syncType == 3) {
        text << " = HSync" << ((f.flags & 0x02) ? "Pos" : "Neg") << ":VSync"
             << ((f.flags & 0x04) ? "Pos" : "Neg");
    } else {
        text << " = " << ((f.flags & 0x04) ? "Serrate (Hsync during Vsync)" : "No serration")
             << ", ";
        if (syncType == 2)
            text << "Composite Polarity: Hsync " << ((f.flags & 0x02) ? "Pos" : "Neg");
        else if (!(f.flags & 0x10))
            text << ((f.flags & 0x02) ? "Sync pulses on RGB" : "Sync on green only");
        text << " (Unsupported)";
    }
    text << "\n";
    // Byte 14 holds the top four bits of both sizes, width in the high nibble. Bytes 15, 40 and
    // 0x21 give 2 * 256 + 15 = 527 mm by 256 + 40 = 296 mm, a diagonal of 23.8 inches.
    const int widthMm = (d[14] >> 4) * 256 + d[12];
    const int heightMm = (d[14] & 0x0F) * 256 + d[13];
    text << "ImageSize      : " << widthMm << "x" << heightMm << "mm";
    // A zero in either size means there is no usable image size, so neither a diagonal nor a ratio
    // is worked out.
    if (widthMm != 0 && heightMm != 0) {
        text << " (";
        writeDiagonal(text,
                      std::sqrt(double(widthMm) * widthMm + double(heightMm) * heightMm) / 25.4);
        text << "\" diagonal, " << aspectRatioName(aspectRatioClass(widthMm, heightMm))
             << " ratio)";
    }
    text << "\n";
    if (valid)
        text << "VideoTiming(" << timing << ")\n";
    else
        text << "VideoTiming(Invalid) ... could be " << timing << "\n";
    return text.str();
}

std::string Edid::dumpText(const EdidBytes& edid) {
    std::ostringstream text;
    // Notes are keyed by mode, so a mode announced by several sources gets one line, and a later
    // assignment replaces the earlier text, be it an acceptance or a rejection.
    DisplayModeNotes notes;
    const auto accept = [&notes](const DisplayMode& mode) { notes[mode] = modeText(mode); };
    const auto reject = [&notes](const DisplayMode& mode, const std::string& why) {
        notes[mode] = modeText(mode) + why;
    };

    // A badly formed EDID is only marked here; the report goes on and prints what the bytes say.
    text << "\nEDID DATA (v" << unsigned{edid[18]} << "." << unsigned{edid[19]} << ")"
         << (isWellFormed(edid) ? "" : "(Invalid)") << "\n=========\n";
    const MonitorSpec spec = monitorSpec(edid);
    text << "Monitor Type : " << spec.displayText() << "\n"
         << "Monitor ID   : " << spec.serialPart() << "\n"
         << "Manufactured : " << spec.year << "." << unsigned{spec.week} << "\n"
         << "Serial Number: ";
    writeHex(text, spec.serial);
    text << "\n\nDisplay Parameters\n==================\n" << videoInputText(edid[20]);

    text << "Max image size  : " << unsigned{edid[21]} << "x" << unsigned{edid[22]} << "cm";
    if (edid[21] != 0 && edid[22] != 0) {
        text << " (";
        // Sizes are in centimetres here, hence 2.54 instead of the 25.4 used for the millimetres
        // of a descriptor. 53 x 30 cm gives 23.98 and is printed as 24.
        writeDiagonal(text,
                      std::sqrt(double(edid[21]) * edid[21] + double(edid[22]) * edid[22]) / 2.54);
        text << "\" diagonal, " << aspectRatioName(aspectRatioClass(edid[21], edid[22]))
             << " ratio)";
    } else {
        text << " - Display may be a projector";
    }
    text << "\n";
    // 0xFF means that the gamma is given elsewhere. Otherwise 120 stands for (120 + 100) / 100 =
    // 2.2, printed as 2.200 if a diagonal was written before, since the stream is then fixed at
    // three decimals.
    if (edid[23] == 0xFF)
        text << "Gamma not defined here\n";
    else
        text << "Gamma           : " << (edid[23] + 100) / 100.0 << "\n";

    text << "\nFeature Support\n===============\n"
         << featureText(edid[24], isDigitalInput(edid)) << "\n";
    if (const std::uint8_t* limits = rangeLimits(edid))
        text << rangeLimitsText(limits) << "\n";
    else
        text << "No Monitor Range Limits specified\n";

    if (firstDetailedTimingIsPreferred(edid)) {
        // Stands in when no slot holds a detailed timing, so that the decoding below has 18
        // readable bytes in every case.
        static const std::uint8_t noDescriptor[edidDescriptorSize] = {};
        const std::uint8_t* first = noDescriptor;
        // The first slot with a pixel clock counts, not simply the slot at byte 54, which may hold
        // a text.
        for (std::size_t offset : edidDescriptorOffsets) {
            if (descriptorHasPixelClock(edid.data() + offset)) {
                first = edid.data() + offset;
                break;
            }
        }
        const VideoTiming timing = timingFromDescriptor(first);
        if (timing.isValid())
            text << "Preferred Mode : " << modeText(timing.toDisplayMode(24)) << "\n\n";
        else
            text << "Preferred Mode : Is invalid or unsupported\n\n";
    } else {
        text << "No Preferred Mode specified\n\n";
    }

    for (const VideoTiming& timing : establishedTimings(edid))
        accept(timing.toDisplayMode(24));
    for (std::size_t i = 0; i < 8; ++i) {
        // The two bytes are joined low byte first, the same order in which makeEdid stores a code.
        const auto code = static_cast<std::uint16_t>(edid[38 + 2 * i] | edid[39 + 2 * i] << 8);
        if (!isStandardTimingUsed(code))
            continue;
        const StandardTimingSize size = decodeStandardTiming(code);
        const DisplayMode mode{size.width, size.height, 24, size.refresh};
        VideoTiming timing;
        // The rejection text reads this timing after forMode has failed, so it gets a defined
        // state beforehand.
        timing.clear();
        if (VideoTiming::forMode(timing, size.width, size.height, size.refresh))
            accept(mode);
        else
            reject(mode, " - rejected: calculated " + std::to_string(timing.refreshRate()) + "Hz");
    }
    int described = 0;
    for (std::size_t offset : edidDescriptorOffsets) {
        const std::uint8_t* descriptor = edid.data() + offset;
        if (!descriptorHasPixelClock(descriptor))
            continue;
        // Counts detailed timings, not slots: with a text in the second slot, the timing in the
        // third one is reported as #2.
        ++described;
        text << timingDescriptorText(descriptor) << "\n";
        const VideoTiming timing = timingFromDescriptor(descriptor);
        if (timing.isValid())
            accept(timing.toDisplayMode(24));
        else
            reject(timing.toDisplayMode(24),
                   " - rejected: Timing descriptor #" + std::to_string(described));
    }
    if (described == 0)
        text << "No timing descriptors\n";

    // The blocks are fetched once and used twice: for their contents here, and for the verdicts of
    // the extension list at the end.
    const std::vector<EdidBlock> ceaBlocks = extensionBlocks(edid, 0x02);
    const std::vector<EdidBlock> vtbBlocks = extensionBlocks(edid, 0x10);
    const std::vector<DisplayIdSection> sections = displayIdSections(edid);
    // Valid blocks receive the notes here, ahead of the loop that prints them; a block handled
    // after that loop could no longer add to the mode list.
    for (const EdidBlock& block : ceaBlocks) {
        const Cea861Block cea(block);
        if (cea.isValid())
            text << cea.text(notes);
    }
    for (const EdidBlock& block : vtbBlocks) {
        const VideoTimingBlock vtb(block);
        if (vtb.isValid())
            text << vtb.text(notes);
    }
    text << std::endl;
    for (const DisplayIdSection& section : sections)
        if (section.isValid())
            text << section.dumpText(notes);

    text << "\nDisplay Modes\n=============\n";
    for (const auto& [mode, note] : notes)
        text << note << "\n";
    text << "\n";

    const unsigned extensions = edid[126];
    if (extensions == 0) {
        text << "No EDID extension blocks found\n";
    } else {
        text << "-> " << extensions << " extension blocks present\n";
        // One counter per tag pairs the n-th block met in the walk with the n-th entry fetched for
        // that tag. With tags 02, 10, 02 the third block is checked as ceaBlocks[1].
        std::size_t ceaSeen = 0;
        std::size_t vtbSeen = 0;
        std::size_t displayIdSeen = 0;
        const auto verdict = [](bool valid) { return valid ? "is valid" : "is not valid"; };
        // Byte 126 can claim up to 255 blocks, but the 1024-byte image has room for the base block
        // and seven more. A count of 9 lists seven and reports a further 2.
        for (unsigned l = 0; l < std::min(extensions, 7u); ++l) {
            const std::uint8_t* block = edid.data() + (l + 1) * edidBlockSize;
            // Two hexadecimal digits and the terminating zero need three characters, so a byte
            // cannot be cut short here.
            char tag[4];
            std::snprintf(tag, sizeof tag, "%02X", block[0]);
            text << "-> Extension " << l << " : " << tag << " : ";
            switch (block[0]) {
            case 0x00:
                text << "Block ignored";
                break;
            case 0x02: {
                const std::size_t m = ceaSeen++;
                // The index test comes first because the fetched list can be shorter than the
                // walk; a block without an entry is reported as not valid. The VTB and DisplayId
                // cases follow the same pattern.
                text << "EIA/CEA 861 standard Timing Extension block "
                     << verdict(m < ceaBlocks.size() && Cea861Block(ceaBlocks[m]).isValid());
                break;
            }
            case 0x10: {
                const std::size_t m = vtbSeen++;
                text << "VTB Extension "
                     << verdict(m < vtbBlocks.size() && VideoTimingBlock(vtbBlocks[m]).isValid());
                break;
            }
            case 0x70: {
                const std::size_t m = displayIdSeen++;
                text << "DisplayId Extension "
                     << verdict(m < sections.size() && sections[m].isValid());
                break;
            }
            case 0xF0: {
                // The map is looked for in the first extension block, at byte 128. It must carry
                // the tag 0xF0, and its 128 bytes must sum to a multiple of 256.
                const std::uint8_t* map = edid.data() + edidBlockSize;
                const unsigned sum = std::accumulate(map, map + edidBlockSize, 0u);
                text << "Map of extension blocks " << verdict(map[0] == 0xF0 && (sum & 0xFF) == 0);
                break;
            }
            default:
                break;
            }
            text << "\n";
        }
        if (extensions > 7)
            text << "-> EDID claims to have a further " << extensions - 7 << " blocks, ignored\n";
    }

    // The test covers the announced extension blocks as well, while both numbers below belong to
    // the base block. If they are equal in an invalid report, the base block is correct and an
    // extension block has the bad sum.
    if (checksumsValid(edid)) {
        text << "Checksum Valid : 0x";
        writeHex(text, edid[127]);
        text << "\n";
    } else {
        text << "Checksum Invalid : 0x";
        writeHex(text, edid[127]);
        text << " vs expected 0x";
        writeHex(text, expectedChecksum(edid));
        text << "\n";
    }
    return text.str();
}

} // namespace vx::sys
