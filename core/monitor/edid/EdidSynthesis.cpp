/*
 * Builds a complete EDID image from an identity and a list of modes, and packs timings into
 * 18-byte detailed timing descriptors. makeEdid works on a zeroed buffer: identity first, then the
 * preferred timing and the texts, then each mode in the first place that takes it (established
 * bit, standard timing slot, VideoTimingBlock). The checksum comes last because it covers the rest
 * of the base block, the extension count included. descriptorCanCarry and descriptorFromTiming
 * share fieldsOf and the same limits, so a timing that passes the first trips no check in the
 * second.
 */
#include "core/monitor/ContractCheck.h"
#include "core/monitor/edid/EdidLog.h"
#include "core/monitor/edid/EstablishedTimingBits.h"
#include "core/monitor/edid/VideoTimingBlock.h"
#include "core/monitor/modes/StandardTimingCode.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace vx::sys {
namespace {

// The limits are exclusive. The clock field has 16 bits in units of 10 kHz, so 655350 kHz becomes
// 65535 and still fits.
constexpr std::uint32_t clockLimit = 655351;
// Sizes and blankings have 12 bits in the descriptor, horizontal porch and sync width 10, vertical
// porch and sync width 6.
constexpr unsigned sizeLimit = 4096;
constexpr unsigned horizontalSyncLimit = 1024;
constexpr unsigned verticalSyncLimit = 64;

struct DescriptorFields {
    std::uint32_t clock;
    unsigned hActive, vActive, hBlank, vBlank, hFront, vFront, hSync, vSync;
};

// The casts to 16 bits turn a total below the active size into a large number: 1900 - 1920 becomes
// 65516, which fails the 4096 limit instead of slipping through as a negative blanking.
DescriptorFields fieldsOf(const VideoTiming& t) {
    return {t.pixelClock,
            t.horizontal.active,
            t.vertical.active,
            static_cast<std::uint16_t>(t.horizontal.total - t.horizontal.active),
            static_cast<std::uint16_t>(t.vertical.total - t.vertical.active),
            static_cast<std::uint16_t>(t.horizontal.frontPorch),
            static_cast<std::uint16_t>(t.vertical.frontPorch),
            t.horizontal.syncWidth,
            t.vertical.syncWidth};
}

// One 13-byte text of a display descriptor, zero-padded.
void writeTextDescriptor(std::uint8_t* descriptor, std::uint8_t tag, const std::string& text) {
    // Bytes 0 to 2 stay zero, which is what marks a display descriptor. Neither they nor the
    // padding are written here, so the caller must pass zeroed memory. A text of 13 or more
    // characters fills the field and has no terminator.
    descriptor[3] = tag;
    const std::size_t count = std::min<std::size_t>(text.size(), 13);
    std::copy_n(text.begin(), count, descriptor + 5);
}

// Byte 127 itself is left out of the sum. A sum of 0x1234 leaves 0x34 and gives 0xCC; the outer
// mask turns 256 into 0 when the sum is already a multiple of 256.
std::uint8_t checksumOf(const std::uint8_t* block) {
    const unsigned sum = std::accumulate(block, block + 127, 0u);
    return static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
}

} // namespace

bool Edid::descriptorCanCarry(const VideoTiming& timing) {
    const DescriptorFields f = fieldsOf(timing);
    return f.clock < clockLimit && f.hActive < sizeLimit && f.vActive < sizeLimit &&
           f.hBlank < sizeLimit && f.vBlank < sizeLimit && f.hFront < horizontalSyncLimit &&
           f.vFront < verticalSyncLimit && f.hSync < horizontalSyncLimit &&
           f.vSync < verticalSyncLimit;
}

EdidDescriptor Edid::descriptorFromTiming(const VideoTiming& timing) {
    const DescriptorFields f = fieldsOf(timing);
    EdidDescriptor d{};
    VX_MONITOR_CHECK(f.clock < clockLimit);
    // 148500 kHz becomes 14850 (0x3A02), stored low byte first as 02 3A. A remainder below 10 kHz
    // is lost.
    const std::uint32_t clock = f.clock / 10;
    d[0] = static_cast<std::uint8_t>(clock & 0xFF);
    d[1] = static_cast<std::uint8_t>((clock >> 8) & 0xFF);
    VX_MONITOR_CHECK(f.hActive < sizeLimit);
    d[2] = static_cast<std::uint8_t>(f.hActive & 0xFF);
    // Byte 4 is shared: active size in the high nibble, blanking in the low one. 1920 (0x780) with
    // a blanking of 280 (0x118) gives 0x80, 0x18 and 0x71 in bytes 2 to 4. The OR relies on d
    // starting as zeros; byte 7 does the same for the vertical sizes.
    d[4] = static_cast<std::uint8_t>(d[4] | ((f.hActive >> 8) & 0x0F) << 4);
    VX_MONITOR_CHECK(f.vActive < sizeLimit);
    d[5] = static_cast<std::uint8_t>(f.vActive & 0xFF);
    d[7] = static_cast<std::uint8_t>(d[7] | ((f.vActive >> 8) & 0x0F) << 4);
    VX_MONITOR_CHECK(f.hBlank < sizeLimit);
    d[3] = static_cast<std::uint8_t>(f.hBlank & 0xFF);
    d[4] = static_cast<std::uint8_t>(d[4] | ((f.hBlank >> 8) & 0x0F));
    VX_MONITOR_CHECK(f.vBlank < sizeLimit);
    d[6] = static_cast<std::uint8_t>(f.vBlank & 0xFF);
    d[7] = static_cast<std::uint8_t>(d[7] | ((f.vBlank >> 8) & 0x0F));
    d[15] = static_cast<std::uint8_t>(timing.horizontal.border & 0xFF);
    d[16] = static_cast<std::uint8_t>(timing.vertical.border & 0xFF);
    VX_MONITOR_CHECK(f.hFront < horizontalSyncLimit);
    d[8] = static_cast<std::uint8_t>(f.hFront & 0xFF);
    // Byte 11 collects the top two bits of four fields, from bit 7 down: horizontal porch,
    // horizontal sync, vertical porch, vertical sync. A horizontal porch of 300 (0x12C) puts 0x2C
    // in byte 8 and 0x40 here.
    d[11] = static_cast<std::uint8_t>(d[11] | ((f.hFront >> 8) & 0x03) << 6);
    VX_MONITOR_CHECK(f.vFront < verticalSyncLimit);
    // A vertical porch of 4 and a sync width of 5 share byte 10 as 0x45.
    d[10] = static_cast<std::uint8_t>(d[10] | (f.vFront & 0x0F) << 4);
    d[11] = static_cast<std::uint8_t>(d[11] | ((f.vFront >> 4) & 0x03) << 2);
    VX_MONITOR_CHECK(f.hSync < horizontalSyncLimit);
    d[9] = static_cast<std::uint8_t>(f.hSync & 0xFF);
    d[11] = static_cast<std::uint8_t>(d[11] | ((f.hSync >> 8) & 0x03) << 4);
    VX_MONITOR_CHECK(f.vSync < verticalSyncLimit);
    d[10] = static_cast<std::uint8_t>(d[10] | (f.vSync & 0x0F));
    d[11] = static_cast<std::uint8_t>(d[11] | ((f.vSync >> 4) & 0x03));
    // 0x18 declares digital separate sync, which timingFromDescriptor requires. Positive
    // polarities set bits 1 and 2, so two positive syncs give 0x1E.
    d[17] = static_cast<std::uint8_t>(0x18 | (timing.horizontal.syncNegative ? 0 : 0x02) |
                                      (timing.vertical.syncNegative ? 0 : 0x04));
    return d;
}

// Colour depth plays no part, so modes that differ only in it count as the same. A mode without a
// timing equals nothing, not even itself.
bool Edid::sameStandardTiming(const DisplayMode& a, const DisplayMode& b) {
    VideoTiming ta;
    VideoTiming tb;
    return VideoTiming::forMode(ta, a.width, a.height, a.refresh) &&
           VideoTiming::forMode(tb, b.width, b.height, b.refresh) && ta == tb;
}

void makeEdid(Edid& out, const MonitorSpec& monitor, const DisplayModes& modes,
              const DisplayMode& preferred) {
    // What is not set below stays zero: byte 20 then reads as an analog input, and bytes 21 and 22
    // as no image size.
    EdidBytes bytes{};
    static constexpr std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    // The manufacturer is stored high byte first, while product and serial go low byte first.
    bytes[8] = static_cast<std::uint8_t>(monitor.manufacturer >> 8);
    bytes[9] = static_cast<std::uint8_t>(monitor.manufacturer & 0xFF);
    bytes[10] = static_cast<std::uint8_t>(monitor.product & 0xFF);
    bytes[11] = static_cast<std::uint8_t>(monitor.product >> 8);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = static_cast<std::uint8_t>((monitor.serial >> (8 * i)) & 0xFF);
    bytes[16] = monitor.week;
    // The year is stored as an offset, so 2015 becomes 25.
    bytes[17] = static_cast<std::uint8_t>((monitor.year - 1990) & 0xFF);
    bytes[18] = 1;
    bytes[19] = 3;
    bytes[23] = 0xFF;

    std::size_t descriptor = 0;
    if (preferred.width != 0 && preferred.height != 0) {
        const VideoTiming timing(preferred.width, preferred.height, preferred.refresh);
        if (Edid::descriptorCanCarry(timing)) {
            // In revision 3 this bit makes the first detailed timing the preferred one, so it is
            // set only together with the descriptor.
            bytes[24] = 0x02;
            const EdidDescriptor written = Edid::descriptorFromTiming(timing);
            std::copy(written.begin(), written.end(), bytes.begin() + 54);
            descriptor = 1;
        } else {
            VX_LOG_AT(edidLog(), Logger::Warn)
                << "preferred mode " << DisplayMode::toString(preferred)
                << " does not fit a detailed timing descriptor (" << timing
                << "): the EDID names no preferred timing";
        }
    }
    // The texts follow the timing at bytes 72 and 90, or move up to 54 and 72 when no timing was
    // written.
    writeTextDescriptor(bytes.data() + 54 + 18 * descriptor, 0xFC, monitor.name);
    writeTextDescriptor(bytes.data() + 54 + 18 * (descriptor + 1), 0xFF, monitor.serialText);

    DisplayModes kept;
    // Only neighbours are compared, so equal modes collapse only where the caller's order puts
    // them side by side.
    for (const DisplayMode& mode : modes)
        if (kept.empty() || !Edid::sameStandardTiming(mode, kept.back()))
            kept.push_back(mode);

    std::size_t standardCount = 0;
    std::vector<CvtRequest> overflow;
    for (const DisplayMode& mode : kept) {
        VideoTiming timing;
        // A mode without a timing is left out of all three places.
        if (!VideoTiming::forMode(timing, mode.width, mode.height, mode.refresh))
            continue;
        const auto established =
            std::find_if(std::begin(establishedTimingBits), std::end(establishedTimingBits),
                         [&](const EstablishedTimingBit& bit) {
                             return VideoTiming::standard(bit.index) == timing;
                         });
        // An established timing costs one bit, so it is tried first and leaves the eight standard
        // slots to other modes.
        if (established != std::end(establishedTimingBits)) {
            bytes[established->byte] |= static_cast<std::uint8_t>(1u << established->bit);
            continue;
        }
        const auto code = encodeStandardTiming(mode.width, mode.height, mode.refresh);
        // The slots go to the first eight encodable modes in list order; from the ninth on, even
        // an encodable mode goes to the extension block.
        if (standardCount < 8 && code) {
            bytes[38 + 2 * standardCount] = static_cast<std::uint8_t>(*code & 0xFF);
            bytes[39 + 2 * standardCount] = static_cast<std::uint8_t>(*code >> 8);
            ++standardCount;
            continue;
        }
        overflow.push_back({mode.width, mode.height, mode.refresh, 0});
    }
    // Free slots get the filler pair 01 01, not zeros.
    for (std::size_t i = standardCount; i < 8; ++i) {
        bytes[38 + 2 * i] = 0x01;
        bytes[39 + 2 * i] = 0x01;
    }

    std::size_t length = edidBlockSize;
    if (!overflow.empty()) {
        const auto order = [](const CvtRequest& a, const CvtRequest& b) {
            return std::tie(a.width, a.height, a.refresh, a.reducedBlanking) <
                   std::tie(b.width, b.height, b.refresh, b.reducedBlanking);
        };
        // std::unique removes only adjacent duplicates, so the sort must come first. It also
        // decides who is dropped: the back holds the widest mode, then the tallest, then the
        // fastest.
        std::sort(overflow.begin(), overflow.end(), order);
        overflow.erase(std::unique(overflow.begin(), overflow.end()), overflow.end());
        // More modes than the block holds: the last of this order are left out, so that the
        // display still gets a description of all the others.
        while (!VideoTimingBlock::canHold(overflow)) {
            // This reference dies with pop_back, so the warning has to be written before it.
            const CvtRequest& dropped = overflow.back();
            VX_LOG_AT(edidLog(), Logger::Warn)
                << "more modes than a VideoTimingBlock holds: " << dropped.width << "x"
                << dropped.height << "@" << dropped.refresh << " left out";
            overflow.pop_back();
        }
        const EdidBlock block = VideoTimingBlock::generate(overflow);
        std::copy(block.begin(), block.end(), bytes.begin() + edidBlockSize);
        // Set before the checksum is computed, since byte 126 is part of the sum.
        bytes[126] = 1;
        length = 2 * edidBlockSize;
    }
    bytes[127] = checksumOf(bytes.data());
    out = Edid(bytes.data(), length);
}

} // namespace vx::sys
