/*
 * Builds the EDID and DisplayID bytes that the monitor tests read. Descriptor and timing helpers
 * pack plain numbers into fixed-size records, EdidBuilder places such records in a base block and
 * appends extensions, and the block functions assemble complete extension blocks. Checksums come
 * last, because any later change to a block makes them stale: build() seals a copy of the
 * builder's bytes, and the block functions seal before they return. The helpers do not check
 * ranges, so callers must pass values that fit their fields.
 */
#include "core/monitor/tests/EdidFixtures.h"

#include <algorithm>
#include <numeric>

namespace vx::sys::test {

void sealBlock(std::uint8_t* block) {
    // Byte 127 is set so that all 128 bytes add up to a multiple of 256: a sum of 0x5FA leaves
    // 250, so the byte becomes 6. A remainder of 0 gives 256, which the mask turns into 0.
    const unsigned sum = std::accumulate(block, block + 127, 0u);
    block[127] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

EdidDescriptor detailedDescriptor(std::uint32_t clockKHz, unsigned hActive, unsigned hBlank,
                                  unsigned hFront, unsigned hSync, unsigned vActive,
                                  unsigned vBlank, unsigned vFront, unsigned vSync,
                                  std::uint8_t flags) {
    EdidDescriptor d{};
    // The clock is stored in units of 10 kHz, low byte first: 148500 becomes 14850 = 0x3A02. Two
    // bytes end at 655350 kHz; higher bits are lost.
    const std::uint32_t clock = clockKHz / 10;
    d[0] = clock & 0xFF;
    d[1] = (clock >> 8) & 0xFF;
    d[2] = hActive & 0xFF;
    d[3] = hBlank & 0xFF;
    d[4] = static_cast<std::uint8_t>((hActive >> 8) << 4 | (hBlank >> 8));
    // The upper four bits of both widths share this byte: 1920 = 0x780 and 280 = 0x118 give 0x71.
    // Values from 4096 up do not fit.
    d[5] = vActive & 0xFF;
    d[6] = vBlank & 0xFF;
    d[7] = static_cast<std::uint8_t>((vActive >> 8) << 4 | (vBlank >> 8));
    d[8] = hFront & 0xFF;
    d[9] = hSync & 0xFF;
    d[10] = static_cast<std::uint8_t>((vFront & 0x0F) << 4 | (vSync & 0x0F));
    // The low four bits of both vertical values go here, so a front porch of 4 and a sync of 5
    // give 0x45. Byte 11 takes the upper two bits of all four porch and sync values, which limits
    // the horizontal ones to 1023 and the vertical ones to 63.
    d[11] = static_cast<std::uint8_t>((hFront >> 8) << 6 | (hSync >> 8) << 4 | (vFront >> 4) << 2 |
                                      (vSync >> 4));
    d[12] = 0x10; // 528 x 297 mm
    d[13] = 0x29;
    // Upper halves of the size in mm: 528 = 0x210 and 297 = 0x129 give 2 and 1.
    d[14] = 0x21;
    d[17] = flags;
    return d;
}

EdidDescriptor textDescriptor(std::uint8_t tag, const std::string& text) {
    // The first two bytes stay 0, a pixel clock of zero, which marks the record as something other
    // than a timing.
    EdidDescriptor d{};
    d[3] = tag;
    std::fill(d.begin() + 5, d.end(), 0x20);
    // Thirteen characters fit and longer text is cut. Shorter text ends with a line feed followed
    // by spaces: "Name" fills bytes 5 to 8, the line feed goes to 9. Text of exactly 13 characters
    // has no terminator.
    const std::size_t count = std::min<std::size_t>(text.size(), 13);
    std::copy_n(text.begin(), count, d.begin() + 5);
    if (count < 13)
        d[5 + count] = 0x0A;
    return d;
}

EdidDescriptor rangeLimitsDescriptor(std::uint8_t minV, std::uint8_t maxV, std::uint8_t minH,
                                     std::uint8_t maxH, std::uint8_t clock10MHz) {
    EdidDescriptor d{};
    d[3] = 0xFD;
    d[5] = minV;
    d[6] = maxV;
    d[7] = minH;
    d[8] = maxH;
    // The clock limit is in units of 10 MHz, so 17 means 170 MHz.
    d[9] = clock10MHz;
    d[10] = 0;
    d[11] = 0x0A;
    std::fill(d.begin() + 12, d.end(), 0x20);
    return d;
}

EdidBuilder::EdidBuilder() {
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes_.begin());
    // The manufacturer code is stored high byte first, unlike the other multi-byte values packed
    // here.
    bytes_[8] = vxtManufacturer >> 8;
    bytes_[9] = vxtManufacturer & 0xFF;
    bytes_[10] = 0x34;
    bytes_[11] = 0x12;
    bytes_[12] = 0x40;
    bytes_[13] = 0xE2;
    bytes_[14] = 0x01;
    bytes_[16] = 23;
    bytes_[17] = 25;
    bytes_[18] = 1;
    bytes_[19] = 3;
    bytes_[20] = 0x81;
    bytes_[21] = 52;
    bytes_[22] = 32;
    bytes_[23] = 120;
    bytes_[24] = 0x0A;
    // The pair 01 01 marks an empty standard timing slot, so slots that standardTimings() does not
    // fill are read as absent.
    for (std::size_t i = 0; i < 8; ++i) {
        bytes_[38 + 2 * i] = 0x01;
        bytes_[39 + 2 * i] = 0x01;
    }
    // Tag 0x10 marks a dummy descriptor, so each slot is well formed until a caller replaces it.
    for (int slot = 0; slot < 4; ++slot)
        descriptor(slot, textDescriptor(0x10, ""));
}

EdidBuilder& EdidBuilder::revision(std::uint8_t value) {
    bytes_[19] = value;
    return *this;
}

EdidBuilder& EdidBuilder::byte(std::size_t offset, std::uint8_t value) {
    bytes_[offset] = value;
    return *this;
}

EdidBuilder& EdidBuilder::descriptor(int slot, const EdidDescriptor& value) {
    // Slots 0 to 3 start at bytes 54, 72, 90 and 108, and the last ends at 125. Slot 4 would
    // overwrite the extension count and the checksum.
    std::copy(value.begin(), value.end(), bytes_.begin() + 54 + 18 * slot);
    return *this;
}

EdidBuilder& EdidBuilder::standardTimings(std::initializer_list<std::uint16_t> codes) {
    std::size_t i = 0;
    for (std::uint16_t code : codes) {
        // Each code is written low byte first: 0x8081 becomes 0x81 0x80, which is (129 + 31) x 8 =
        // 1280 pixels, 5:4, at 60 Hz. Eight codes fit; a ninth would run into the first
        // descriptor.
        bytes_[38 + 2 * i] = code & 0xFF;
        bytes_[39 + 2 * i] = code >> 8;
        ++i;
    }
    return *this;
}

EdidBuilder& EdidBuilder::extension(const EdidBlock& block) {
    // blocks_ includes the base block, so it is both the index of the next free block and, after
    // the increment, one more than the extension count in byte 126.
    std::copy(block.begin(), block.end(), bytes_.begin() + 128 * blocks_);
    ++blocks_;
    bytes_[126] = static_cast<std::uint8_t>(blocks_ - 1);
    return *this;
}

Edid EdidBuilder::build() const {
    // Sealing a copy leaves the builder free for further changes and builds. Each block is sealed
    // again here, extensions too, so a checksum broken on purpose in an extension does not survive
    // build().
    EdidBytes sealed = bytes_;
    for (std::size_t k = 0; k < blocks_; ++k)
        sealBlock(sealed.data() + 128 * k);
    return Edid(sealed.data(), 128 * blocks_);
}

EdidBuilder basePanel() {
    EdidBuilder builder;
    builder.descriptor(0, detailedDescriptor(148500, 1920, 280, 88, 44, 1080, 45, 4, 5))
        .descriptor(1, rangeLimitsDescriptor(50, 75, 30, 83, 17))
        .descriptor(2, textDescriptor(0xFC, "VXT Panel"))
        .descriptor(3, textDescriptor(0xFF, "SN0042"))
        .byte(35, 0x21) // 640x480 at 60 Hz, 800x600 at 60 Hz
        .byte(36, 0x08) // 1024x768 at 60 Hz
        .standardTimings({0x8081, 0x00B3});
    return builder;
}

EdidBlock ceaBlockWithHdmi() {
    EdidBlock b{};
    b[0] = 0x02;
    b[1] = 0x03;
    b[3] = 0x41; // basic audio, one native format
    std::size_t p = 4;
    const std::uint8_t video[] = {0x44, 0x90, 0x04, 0x03, 0x02};
    const std::uint8_t audio[] = {0x23, 0x09, 0x07, 0x07};
    // HDMI: physical address 1.0.0.0, no latency, HDMI video present, one HDMI VIC (1).
    const std::uint8_t hdmi[] = {0x6B, 0x03, 0x0C, 0x00, 0x10, 0x00,
                                 0x00, 0x3C, 0x20, 0x00, 0x20, 0x01};
    for (const auto* block : {video, audio}) {
        // The low five bits of a data block's first byte give the length after it: 0x44 gives 4 +
        // 1 = 5 bytes, 0x23 gives 4.
        const std::size_t size = (block[0] & 0x1F) + 1u;
        std::copy(block, block + size, b.begin() + static_cast<std::ptrdiff_t>(p));
        p += size;
    }
    std::copy(std::begin(hdmi), std::end(hdmi), b.begin() + static_cast<std::ptrdiff_t>(p));
    p += sizeof hdmi;
    // Byte 2 is the offset at which the detailed timings begin, here 4 + 5 + 4 + 12 = 25. It is
    // known only after the data blocks are placed.
    b[2] = static_cast<std::uint8_t>(p);
    const EdidDescriptor native = detailedDescriptor(108000, 1280, 408, 48, 112, 1024, 42, 1, 3);
    std::copy(native.begin(), native.end(), b.begin() + static_cast<std::ptrdiff_t>(p));
    sealBlock(b.data());
    return b;
}

std::vector<std::uint8_t> typeITiming(std::uint32_t clockKHz, unsigned hActive, unsigned hBlank,
                                      unsigned hFront, unsigned hSync, unsigned vActive,
                                      unsigned vBlank, unsigned vFront, unsigned vSync,
                                      std::uint8_t flags) {
    std::vector<std::uint8_t> t(20);
    // The stored clock is one less than the number of 10 kHz units: 241500 becomes 24149 = 0x5E55.
    // Sizes and porches are stored minus one as well, so a value of 0 would wrap to 0xFFFF.
    const std::uint32_t clock = clockKHz / 10 - 1;
    t[0] = clock & 0xFF;
    t[1] = (clock >> 8) & 0xFF;
    t[2] = (clock >> 16) & 0xFF;
    t[3] = flags;
    const auto word = [&t](std::size_t at, unsigned value) {
        t[at] = value & 0xFF;
        t[at + 1] = (value >> 8) & 0xFF;
    };
    word(4, hActive - 1);
    word(6, hBlank - 1);
    // The top bit marks positive horizontal sync. The vertical front porch goes without it, so
    // timings made here have negative vertical sync.
    word(8, (hFront - 1) | 0x8000);
    word(10, hSync - 1);
    word(12, vActive - 1);
    word(14, vBlank - 1);
    word(16, vFront - 1);
    word(18, vSync - 1);
    return t;
}

std::vector<std::uint8_t> displayIdDataBlock(std::uint8_t tag,
                                             const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> block(3 + payload.size());
    block[0] = tag;
    // The length is one byte, so a payload may hold at most 255 bytes; the three header bytes are
    // not counted.
    block[2] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), block.begin() + 3);
    return block;
}

EdidBlock displayIdSectionBlock(const std::vector<std::vector<std::uint8_t>>& dataBlocks) {
    EdidBlock b{};
    b[0] = 0x70;
    b[1] = 0x12;
    b[3] = 0x03;
    b[4] = 0;
    // Data blocks follow the five header bytes. Their total must keep end at 126 or below, because
    // the section checksum goes to b[end] and byte 127 belongs to the block checksum.
    std::size_t end = 5;
    for (const std::vector<std::uint8_t>& block : dataBlocks) {
        std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(end));
        end += block.size();
    }
    // The length has to be set before the sum is taken, as byte 2 is part of it.
    b[2] = static_cast<std::uint8_t>(end - 5);
    // Section checksum over bytes 1 to the section's end.
    const unsigned sectionSum =
        std::accumulate(b.begin() + 1, b.begin() + static_cast<std::ptrdiff_t>(end), 0u);
    b[end] = static_cast<std::uint8_t>((256 - (sectionSum & 0xFF)) & 0xFF);
    sealBlock(b.data());
    return b;
}

// With one timing the section is 3 + 20 = 23 bytes long and its checksum sits at byte 28. Tests
// patch this block by fixed offsets, so a change of layout here would break them.
EdidBlock displayIdBlock() {
    // Preferred, 16:9.
    return displayIdSectionBlock(
        {displayIdDataBlock(0x03, typeITiming(241500, 2560, 160, 48, 32, 1440, 41, 3, 5, 0x84))});
}

std::vector<std::string> timingNames(const VideoTimings& timings) {
    std::vector<std::string> list;
    for (const VideoTiming& timing : timings)
        list.push_back(timing.name);
    return list;
}

} // namespace vx::sys::test
