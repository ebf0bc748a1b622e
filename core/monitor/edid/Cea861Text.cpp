/*
 * Turns a CEA-861 extension block into readable report text and records the modes it meets in the
 * caller's notes. Cea861Block::text prints the detailed timings and the feature flags, then walks
 * the data block collection and passes each payload to the text function for its tag. Vendor
 * blocks with the HDMI identifier get a field-by-field text, other payloads without a decoder a
 * list of hex bytes. Lengths are clipped to the block before a payload is handed on, so the text
 * functions rely on the length they are given.
 */
#include "core/monitor/edid/Cea861Block.h"

#include <cstdio>
#include <sstream>

namespace vx::sys {
namespace {

// Indexed by VIC, with entry 0 as a placeholder. Callers must check for 59 or less before the
// lookup.
const char* const vicNames[60] = {
    "Reserved",
    " 640x480  @ 60Hz                ",
    " 720x480  @ 60Hz  4:3           ",
    " 720x480  @ 60Hz 16:9           ",
    "1280x720  @ 60Hz                ",
    "1920x1080 @ 60Hz Interlaced     ",
    "720(1440)x480 @ 60Hz Interlaced 4:3",
    "720(1440)x480 @ 60Hz Interlaced 16:9",
    "720(1440)x240 @ 60Hz 4:3        ",
    "720(1440)x240 @ 60Hz 16:9       ",
    "2880x480  @ 60Hz Interlaced  4:3",
    "2880x480  @ 60Hz Interlaced 16:9",
    "2880x240  @ 60Hz  4:3           ",
    "2880x240  @ 60Hz 16:9           ",
    "1440x480  @ 60Hz  4:3           ",
    "1440x480  @ 60Hz 16:9           ",
    "1920x1080 @ 60Hz                ",
    " 720x576  @ 50Hz  4:3           ",
    " 720x576  @ 50Hz 16:9           ",
    "1280x720  @ 50Hz                ",
    "1920x1080 @ 50Hz Interlaced     ",
    "720(1440)x576 @ 50Hz Interlaced 4:3",
    "720(1440)x576 @ 50Hz Interlaced 16:9",
    "720(1440)x288 @ 50Hz 4:3        ",
    "720(1440)x288 @ 50Hz 16:9       ",
    "2880x576  @ 50Hz Interlaced  4:3",
    "2880x576  @ 50Hz Interlaced 16:9",
    "2880x288  @ 50Hz  4:3           ",
    "2880x288  @ 50Hz 16:9           ",
    "1440x576  @ 50Hz  4:3           ",
    "1440x576  @ 50Hz 16:9           ",
    "1920x1080 @ 50Hz                ",
    "1920x1080 @ 24Hz                ",
    "1920x1080 @ 25Hz                ",
    "1920x1080 @ 30Hz                ",
    "2880x480  @ 60Hz  4:3           ",
    "2880x480  @ 60Hz 16:9           ",
    "2880x576  @ 50Hz  4:3           ",
    "2880x576  @ 50Hz 16:9           ",
    "1920x1080 @ 50Hz (1250) Interlaced",
    "1920x1080 @ 100Hz Interlaced    ",
    "1280x720  @ 100Hz               ",
    " 720x576  @ 100Hz  4:3          ",
    " 720x576  @ 100Hz 16:9          ",
    "720(1440)x576 @ 100Hz Interlaced 4:3",
    "720(1440)x576 @ 100Hz Interlaced 16:9",
    "1920x1080 @ 120Hz Interlaced    ",
    "1280x720  @ 120Hz               ",
    " 720x480  @ 120Hz  4:3          ",
    " 720x480  @ 120Hz 16:9          ",
    "720(1440)x480 @ 120Hz Interlaced 4:3",
    "720(1440)x480 @ 120Hz Interlaced 16:9",
    " 720x576  @ 200Hz  4:3          ",
    " 720x576  @ 200Hz 16:9          ",
    "720(1440)x576 @ 200Hz Interlaced 4:3",
    "720(1440)x576 @ 200Hz Interlaced 16:9",
    " 720x480  @ 240Hz  4:3          ",
    " 720x480  @ 240Hz 16:9          ",
    "720(1440)x480 @ 240Hz Interlaced 4:3",
    "720(1440)x480 @ 240Hz Interlaced 16:9",
};

// Indexed by the HDMI block's own VIC numbers, which are separate from the CEA ones above. Only 0
// to 4 may be looked up.
const char* const hdmiVicNames[5] = {"Reserved", "4Kx2Kp29.97/30Hz", "4Kx2Kp25Hz",
                                     "4Kx2Kp23.98/24Hz", "4Kx2Kp24Hz (SMPTE)"};

// Sixteen entries cover each value of the four-bit format code, so the lookup needs no bounds
// check.
const char* const audioFormats[16] = {
    "Reserved",
    "Linear PCM IEC 60958",
    "AC-3",
    "MPEG1 (Layers 1 & 2)",
    "MP3 (MPEG1 Layer 3)",
    "MPEG2 (multichannel)",
    "AAC",
    "DTS",
    "ATRAC",
    "One Bit Audio",
    "Dolby Digital +",
    "DTS-HD",
    "MAT (MLP)",
    "DST",
    "WMA Pro",
    "Reserved 15",
};

std::string hex2(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", byte);
    return text;
}

std::string byteList(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0)
            text += ", ";
        text += hex2(bytes[i]);
    }
    return text;
}

// Latencies are stored as milliseconds / 2 + 1: a value of 1 is 0ms, 51 is 100ms and 251 is 500ms.
// 0 and 255 have meanings of their own, and 252 to 254 are left over as not allowed.
std::string latencyText(std::uint8_t value) {
    if (value == 0)
        return "Unknown, ";
    if (value == 255)
        return "not supported, ";
    if (value <= 251)
        return std::to_string(2 * value - 2) + "ms, ";
    return "value not allowed, ";
}

// The mode is the key, so a later timing that yields an equal mode replaces the earlier note. The
// rejection text is added only when the timing is not valid.
void noteTiming(DisplayModeNotes& notes, const VideoTiming& timing, const std::string& rejection) {
    const DisplayMode mode = timing.toDisplayMode(24);
    notes[mode] =
        timing.isValid() ? DisplayMode::toString(mode) : DisplayMode::toString(mode) + rejection;
}

} // namespace

std::string cea861AudioText(const std::uint8_t* payload, std::size_t length) {
    std::ostringstream text;
    text << "Audio :\n";
    // A descriptor takes three bytes; one or two bytes left over at the end are ignored.
    for (std::size_t i = 0; i + 3 <= length; i += 3) {
        const std::uint8_t b0 = payload[i];
        const std::uint8_t b1 = payload[i + 1];
        const std::uint8_t b2 = payload[i + 2];
        // For b0 = 0x09 the low three bits give 1 + 1 = 2 channels and the next four give format
        // 1, Linear PCM.
        const unsigned format = (b0 >> 3) & 0x0F;
        text << " " << (b0 & 7) + 1 << " channels of format " << audioFormats[format];
        static const char* const rates[] = {" 32kHz", " 44.1kHz",  " 48kHz", " 88.2kHz",
                                            " 96kHz", " 176.4kHz", " 192kHz"};
        // Bit 0 is the lowest rate, so b1 = 0x07 prints 32, 44.1 and 48kHz.
        for (unsigned bit = 0; bit < 7; ++bit)
            if (b1 & (1u << bit))
                text << rates[bit];
        // The third byte depends on the format: sample sizes for PCM, the bit rate in units of 8
        // kbit/s for formats 2 to 8 (80 is 640), and otherwise it is printed raw.
        if (format == 1) {
            static const char* const sizes[] = {" 16bit", " 20bit", " 24bit"};
            for (unsigned bit = 0; bit < 3; ++bit)
                if (b2 & (1u << bit))
                    text << sizes[bit];
        } else if (format >= 2 && format <= 8) {
            text << " Max bit rate=" << b2 * 8 << "kbit/s";
        } else {
            text << ", Vendor Byte 3 = " << hex2(b2);
        }
    }
    return text.str();
}

std::string cea861VideoText(const std::uint8_t* payload, std::size_t length,
                            DisplayModeNotes& notes) {
    std::ostringstream text;
    text << "Video :\n";
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = payload[i];
        // Byte 144 is VIC 16 with the native flag, while byte 16 is the same VIC without it. Both
        // lead to the same timing.
        const std::int32_t vic = shortVideoDescriptorVic(b);
        char code[8];
        std::snprintf(code, sizeof code, "%2d", vic);
        // VICs run up to 255 but names end at 59, so the comparison guards the table.
        text << " Code " << code << " = " << (vic <= 59 ? vicNames[vic] : "Unknown") << " ("
             << (shortVideoDescriptorIsNative(b) ? " NATIVE " : "not native") << ")";
        const VideoTiming timing = VideoTiming::fromVic(vic);
        if (timing.isValid()) {
            // A usable timing is noted as it is. One with a pixel clock that still fails its check
            // is noted with the reason, and one without a clock is marked unsupported in the text
            // alone.
            noteTiming(notes, timing, "");
        } else if (timing.pixelClock != 0) {
            noteTiming(notes, timing,
                       " - rejected: Inconsistent timings for VIC #" + std::to_string(vic));
        } else {
            text << " : Unsupported";
        }
        text << "\n";
    }
    return text.str();
}

std::string cea861VendorText(const std::uint8_t* payload, std::size_t length) {
    // These three bytes are the HDMI identifier 0x000C03, lowest byte first. The length is tested
    // first so that a short payload is not read past its end.
    if (length > 2 && payload[0] == 0x03 && payload[1] == 0x0C && payload[2] == 0x00)
        return hdmiVendorText(payload, length);
    return "Vendor specific :" + byteList(payload, length);
}

std::string hdmiVendorText(const std::uint8_t* payload, std::size_t length) {
    // The block may stop after its early fields. Positions past the end read as 0, which the code
    // below prints as unknown, nothing or not present. Positions count from the identifier, not
    // from the header byte.
    const auto at = [&](std::size_t position) -> unsigned {
        return position < length ? payload[position] : 0;
    };
    const unsigned flags = at(7);
    // The latency fields are optional and shift what follows. The video part starts at 8 without
    // them, at 10 after one pair and at 12 after two.
    std::size_t base = 8;
    if (flags & 0x80)
        base = (flags & 0x40) ? 12 : 10;

    std::ostringstream text;
    text << "Vendor HDMI : ";
    // The address needs bytes 3 and 4, so a payload of at least five bytes.
    if (length > 4)
        text << "Source Physical Address = " << at(3) << " " << at(4) << ", ";
    text << "Sink supports ";
    if (at(5) == 0) {
        text << "nothing, ";
    } else {
        static const char* const features[] = {"AI (from ACP or ISRC), ",
                                               "Deep colour 48bit, ",
                                               "Deep colour 36bit, ",
                                               "Deep colour 30bit, ",
                                               "Deep colour Y444, ",
                                               "Reserved 2, ",
                                               "Reserved 1, ",
                                               "DVI Dual Link, "};
        // The names run from bit 7 down, hence 7 - bit. A value of 0x30 prints deep colour 36bit
        // and 30bit.
        for (int bit = 7; bit >= 0; --bit)
            if (at(5) & (1u << bit))
                text << features[7 - bit];
    }
    text << "Max TMDS ";
    // The clock limit is stored in steps of 5 MHz, so 60 is 300MHz.
    if (at(6) != 0)
        text << "= " << at(6) * 5 << "MHz, ";
    else
        text << "Unknown, ";
    text << "Latency fields";
    if (flags & 0x80)
        text << ": Video latency = " << latencyText(static_cast<std::uint8_t>(at(8)))
             << "Audio latency = " << latencyText(static_cast<std::uint8_t>(at(9)));
    else
        text << " not present, ";
    text << "Interlaced latency fields";
    if (flags & 0x40) {
        text << ": Progressive Video latency = " << latencyText(static_cast<std::uint8_t>(at(8)))
             << "Progressive Audio latency = " << latencyText(static_cast<std::uint8_t>(at(9)))
             << "Interlaced Video latency = " << latencyText(static_cast<std::uint8_t>(at(10)))
             << "Interlaced Audio latency = " << latencyText(static_cast<std::uint8_t>(at(11)));
    } else {
        text << " not present, ";
        // With a single pair the same two values hold for progressive and interlaced video alike,
        // so they are printed again under that heading.
        if (flags & 0x80)
            text << "Video latency any format = " << latencyText(static_cast<std::uint8_t>(at(8)))
                 << "Audio latency any format = " << latencyText(static_cast<std::uint8_t>(at(9)));
    }
    if (flags & 0x08)
        text << "Content Type Game, ";
    if (flags & 0x04)
        text << "Content Type Cinema, ";
    if (flags & 0x02)
        text << "Content Type Photo, ";
    if (flags & 0x01)
        text << "Content Type Graphics, ";
    if (at(base) & 0x80)
        text << "3D present, ";
    if (flags & 0x20) {
        text << "HDMI Video Present: ";
        // The top three bits count the HDMI VICs that follow, and the low five bits give the
        // length of the 3D data. 0x45 means two VICs, at base + 2 and base + 3, and 5 bytes of 3D
        // data.
        const unsigned n = at(base + 1);
        if (n >= 32) {
            text << "VICs - ";
            for (unsigned k = 0; k < (n >> 5); ++k) {
                const unsigned vic = at(base + 2 + k);
                // The VIC byte may hold up to 255, so values above 4 must not reach the table.
                text << (vic <= 4 ? hdmiVicNames[vic] : "Reserved") << ", ";
            }
        }
        if (n & 0x1F)
            text << "3D VICs present, ";
    }
    return text.str();
}

std::string Cea861Block::text(DisplayModeNotes& notes) const {
    std::ostringstream text;
    const std::size_t d = descriptorOffset();
    // This is the number the block claims in the low half of byte 3. The descriptors listed next
    // are those really found, so the two may differ.
    text << "NATIVE detailed timing descriptors in EDID: " << (d == 0 ? 0 : (block_[3] & 0x0F))
         << " (according to CEA861 extension)\n\n";
    const std::vector<EdidDescriptor> descriptors = nativeDescriptors();
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        text << Edid::timingDescriptorText(descriptors[i].data()) << "\n";
        // Descriptors that fail their check are noted too, with their index counted from 0.
        noteTiming(notes, Edid::timingFromDescriptor(descriptors[i].data()),
                   " - rejected: Extended Detailed Timing descriptor #" + std::to_string(i));
    }
    if (block_[3] & 0x10)
        text << "Monitor supports YCbCr format 422\n";
    if (block_[3] & 0x20)
        text << "Monitor supports YCbCr format 444\n";
    if (block_[3] & 0x40)
        text << "Monitor supports basic audio\n";
    if (block_[3] & 0x80)
        text << "Monitor underscans IT video formats by default\n";
    // Also keeps d - 4 from wrapping, as d is unsigned. An offset of 4 is an empty collection and
    // prints nothing.
    if (d > 4) {
        // The collection lies before the checksum byte whatever d claims.
        const std::size_t end = std::min<std::size_t>(d, 127);
        // The claimed size is printed beside the bytes that can really be listed: an offset of 200
        // says 196 bytes but lists 127 - 4 = 123.
        text << d - 4
             << " bytes of CEA Data Block Collection: " << byteList(block_.data() + 4, end - 4)
             << "\n";
        std::size_t pos = 0;
        while (pos < d - 4 && 4 + pos < end) {
            const std::size_t start = 4 + pos;
            const std::uint8_t header = block_[start];
            const unsigned tag = header >> 5;
            const std::size_t length = header & 0x1F;
            const std::uint8_t* payload = block_.data() + start + 1;
            // A header in the last content byte has no payload left. The comparison gives 0 there
            // instead of letting the unsigned subtraction go below zero.
            const std::size_t available = std::min(length, end > start + 1 ? end - start - 1 : 0);
            // The stated length is printed, even when fewer bytes are available.
            text << "\n"
                 << "Block start tag " << tag << " (" << length << " bytes) : ";
            switch (tag) {
            case 0:
                text << "Reserved 0 :" << byteList(payload, available);
                break;
            case 1:
                text << cea861AudioText(payload, available);
                break;
            case 2:
                text << cea861VideoText(payload, available, notes);
                break;
            case 3:
                text << cea861VendorText(payload, available);
                break;
            case 4:
                text << "Speaker allocation :" << byteList(payload, available);
                break;
            case 5:
                text << "VESA DTC :" << byteList(payload, available);
                break;
            case 6:
                text << "Reserved 6 :" << byteList(payload, available);
                break;
            // The tag has three bits, so this is tag 7.
            default:
                text << "Extended :" << byteList(payload, available);
                break;
            }
            // Advance by the stated length so that the next header is found. A block that overruns
            // the collection ends the loop.
            pos += length + 1;
        }
        text << "\n";
    }
    return text.str();
}

} // namespace vx::sys
