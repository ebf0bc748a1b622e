/*
 * Holds raw EDID bytes and reads a monitor's identity, texts and limits out of them. Bytes come in
 * from memory or hex text and go out as hex text or a file, with a stored length of 0 meaning that
 * there is no EDID. The static readers take the whole fixed-size array and know nothing of that
 * length. Texts and range limits sit in 18-byte descriptors, found by a tag at four-part fixed
 * offsets, while identity fields have fixed places in the first block.
 */
#include "core/monitor/edid/Edid.h"

#include "core/monitor/ContractCheck.h"
#include "core/monitor/modes/StandardTimingCode.h"
#include "core/sys/text/HexText.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace vx::sys {
namespace {

constexpr std::uint8_t edidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// Text starts at byte 5 of a descriptor, and 5 + 13 is its full 18 bytes.
constexpr std::size_t descriptorTextSize = 13;

bool blockSumsToZero(const std::uint8_t* block) {
    return (std::accumulate(block, block + edidBlockSize, 0u) & 0xFF) == 0;
}

// A detailed timing has its pixel clock in the first two bytes, so zeros there mark a descriptor
// of another kind, named by byte 3.
bool isDisplayDescriptor(const std::uint8_t* descriptor, std::uint8_t tag) {
    return descriptor[0] == 0 && descriptor[1] == 0 && descriptor[3] == tag;
}

std::string textOf(const std::uint8_t* descriptor) {
    std::string text;
    for (std::size_t i = 5; i < 5 + descriptorTextSize; ++i) {
        // Text shorter than 13 bytes ends with a line feed; a zero byte is taken as the end as
        // well.
        if (descriptor[i] == 0x00 || descriptor[i] == 0x0A)
            break;
        text += static_cast<char>(descriptor[i]);
    }
    return text;
}

} // namespace

Edid::Edid() = default;

// Accepts one block up to the full capacity and throws outside that range, before a byte is
// copied.
Edid::Edid(const std::uint8_t* data, std::size_t length) {
    if (length < edidBlockSize || length > edidCapacity)
        throw std::runtime_error("Invalid length of raw EDID data");
    std::copy(data, data + length, bytes_.begin());
    length_ = static_cast<std::uint32_t>(length);
}

bool Edid::fromHexText(const std::string& text) {
    const std::size_t count = text.size() / 2;
    // The odd-length test is needed because the division drops the last digit: 257 characters
    // would otherwise pass as 128 bytes.
    if (count < edidBlockSize || count > edidCapacity || text.size() % 2 != 0) {
        length_ = 0;
        return false;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const int high = hexDigitValue(text[2 * k]);
        const int low = hexDigitValue(text[2 * k + 1]);
        if (high < 0 || low < 0) {
            // Some bytes are already overwritten by now, so the length of 0 is what marks the
            // object as empty.
            length_ = 0;
            return false;
        }
        bytes_[k] = static_cast<std::uint8_t>(high << 4 | low);
    }
    // Clears what a longer EDID may have left behind, since the static readers look at the whole
    // array.
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(count), bytes_.end(), 0);
    length_ = static_cast<std::uint32_t>(count);
    return true;
}

std::string Edid::toHexText() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length_);
    for (std::size_t k = 0; k < length_; ++k) {
        text += digits[bytes_[k] >> 4];
        text += digits[bytes_[k] & 0x0F];
    }
    return text;
}

bool Edid::writeFile(const std::string& path) const {
    if (length_ == 0)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes_.data()), length_);
    // Flush before testing the stream, so that a write error held back by buffering is still
    // returned as false.
    file.flush();
    return static_cast<bool>(file);
}

std::string Edid::fileName() const {
    if (length_ == 0)
        return "zero.edid";
    std::string name = monitorName(bytes_);
    std::string id = monitorSpec(bytes_).idText();
    if (name.empty())
        name = "noName";
    if (id.empty())
        id = "noID";
    return monitorTextForName(name + "_" + id) + ".edid";
}

// Changes more than the checksum: it pads the monitor names, drops one standard timing size and
// then corrects the sum of the first block.
void Edid::fixChecksum() {
    for (std::size_t offset : edidDescriptorOffsets) {
        std::uint8_t* descriptor = bytes_.data() + offset;
        if (!isDisplayDescriptor(descriptor, 0xFC))
            continue;
        std::uint8_t* text = descriptor + 5;
        std::uint8_t* lineFeed = std::find(text, text + descriptorTextSize, 0x0A);
        // Bytes after the line feed become spaces. A name that fills all 13 bytes has no line feed
        // and stays as it is.
        if (lineFeed != text + descriptorTextSize)
            std::fill(lineFeed + 1, text + descriptorTextSize, 0x20);
    }
    for (std::size_t i = 0; i < 8; ++i) {
        // The eight standard timings lie in bytes 38 to 53, two bytes each, low byte first.
        const auto code = static_cast<std::uint16_t>(bytes_[38 + 2 * i] | bytes_[39 + 2 * i] << 8);
        if (!isStandardTimingUsed(code))
            continue;
        const StandardTimingSize size = decodeStandardTiming(code);
        if (size.width == 1600 && size.height == 1000) {
            // 0x01 0x01 is the EDID code for an unused entry.
            bytes_[38 + 2 * i] = 0x01;
            bytes_[39 + 2 * i] = 0x01;
        }
    }
    // Must come last, as the edits above change the sum. Only byte 127 is written.
    if (!checksumsValid(bytes_))
        bytes_[127] = expectedChecksum(bytes_);
}

// Requires version 1 with a nonzero revision and a valid monitor spec. The fixed header is
// compared only up to revision 3, and checksums are left to isValid.
bool Edid::isWellFormed(const EdidBytes& edid) {
    if (edid[18] != 1 || edid[19] == 0)
        return false;
    if (edid[19] <= 3 && !std::equal(std::begin(edidHeader), std::end(edidHeader), edid.begin()))
        return false;
    return monitorSpec(edid).isValid();
}

bool Edid::isValid(const EdidBytes& edid) {
    return isWellFormed(edid) && checksumsValid(edid);
}

bool Edid::checksumsValid(const EdidBytes& edid) {
    if (!blockSumsToZero(edid.data()))
        return false;
    // Byte 126 can claim up to 255 extensions; the limit of 7 keeps the reads within eight blocks.
    const std::size_t extensions = std::min<std::size_t>(edid[126], 7);
    for (std::size_t k = 1; k <= extensions; ++k)
        if (!blockSumsToZero(edid.data() + k * edidBlockSize))
            return false;
    return true;
}

std::uint8_t Edid::expectedChecksum(const EdidBytes& edid) {
    const unsigned sum = std::accumulate(edid.begin(), edid.begin() + 127, 0u);
    // The byte that brings the block to a multiple of 256: a sum of 0x1234 needs 0xCC. The outer
    // mask turns 256 into 0 when the sum already fits.
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

// The first descriptor with the tag decides, even if its text is empty. An unexpected tag is
// reported but still searched for.
std::string Edid::descriptorText(const EdidBytes& edid, std::uint8_t tag) {
    VX_MONITOR_CHECK(tag == 0xFC || tag == 0xFF || tag == 0xFE);
    for (std::size_t offset : edidDescriptorOffsets)
        if (isDisplayDescriptor(edid.data() + offset, tag))
            return textOf(edid.data() + offset);
    return {};
}

std::string Edid::monitorName(const EdidBytes& edid) {
    return descriptorText(edid, 0xFC);
}

std::vector<std::string> Edid::monitorNames(const EdidBytes& edid) {
    std::vector<std::string> names;
    for (std::size_t offset : edidDescriptorOffsets) {
        if (!isDisplayDescriptor(edid.data() + offset, 0xFC))
            continue;
        std::string text = textOf(edid.data() + offset);
        if (!text.empty())
            names.push_back(std::move(text));
    }
    return names;
}

std::string Edid::serialText(const EdidBytes& edid) {
    return descriptorText(edid, 0xFF);
}

// The two ids differ in byte order: bytes 0x12 0x34 read as 0x1234 for the first and as 0x3412 for
// the second.
MonitorIdentity Edid::identity(const EdidBytes& edid) {
    return MonitorIdentity(static_cast<std::uint16_t>(edid[8] << 8 | edid[9]),
                           static_cast<std::uint16_t>(edid[10] | edid[11] << 8), monitorName(edid),
                           monitorNames(edid));
}

MonitorSpec Edid::monitorSpec(const EdidBytes& edid) {
    // Lowest byte first. Widening before the shift keeps a top byte of 0x80 or more out of the
    // sign bit of int.
    const std::uint32_t serial =
        static_cast<std::uint32_t>(edid[12]) | static_cast<std::uint32_t>(edid[13]) << 8 |
        static_cast<std::uint32_t>(edid[14]) << 16 | static_cast<std::uint32_t>(edid[15]) << 24;
    // The year is stored as a distance from 1990, so 30 is 2020.
    return MonitorSpec(identity(edid), static_cast<std::uint16_t>(edid[17] + 1990), edid[16],
                       serial, serialText(edid));
}

// Returns a pointer into the caller's array, valid only as long as that array, or null without
// such a descriptor. It points 5 bytes into the descriptor, so index -1 is its byte 4.
const std::uint8_t* Edid::rangeLimits(const EdidBytes& edid) {
    for (std::size_t offset : edidDescriptorOffsets)
        if (isDisplayDescriptor(edid.data() + offset, 0xFD))
            return edid.data() + offset + 5;
    return nullptr;
}

RangeLimitRates Edid::rangeLimitRates(const EdidBytes& edid) {
    const std::uint8_t* limits = rangeLimits(edid);
    if (!limits)
        return {0, 0, 0, 0};
    RangeLimitRates rates{limits[0], limits[1], limits[2], limits[3]};
    // Byte 4 is used for offsets from revision 4 on; older EDIDs return the plain values.
    if (edid[19] < 4)
        return rates;
    // Descriptor byte 4: bits 1-0 vertical, bits 3-2 horizontal; 10 adds 255 to the maximum,
    // 11 to both, 01 is reserved and adds nothing.
    const std::uint8_t offsets = limits[-1];
    const auto apply = [](std::uint8_t bits, std::int32_t& minimum, std::int32_t& maximum) {
        // Bit 1 is set in both 10 and 11, so the maximum grows in either case. With offsets of
        // 0x0B both vertical rates and the horizontal maximum gain 255.
        if (bits & 0x02)
            maximum += 255;
        if (bits == 0x03)
            minimum += 255;
    };
    apply(offsets & 0x03, rates.minVertical, rates.maxVertical);
    apply((offsets >> 2) & 0x03, rates.minHorizontal, rates.maxHorizontal);
    return rates;
}

bool Edid::isDigitalInput(const EdidBytes& edid) {
    return (edid[20] & 0x80) != 0;
}

// Looks at the low four bits alone; whether the input is digital is a separate question for
// isDigitalInput.
bool Edid::isDviInput(const EdidBytes& edid) {
    return (edid[20] & 0x0F) == 1;
}

} // namespace vx::sys
