/*
 * Reads and writes an extension block that packs detailed timings, CVT codes and standard codes
 * one after another behind five header bytes. Three of those bytes are counts, and the start of
 * each group follows from the counts before it, so writer and reader must agree on the group
 * order. Writing sorts the requests by entry kind, checks the total size, then fills the groups
 * and the checksum. Reading goes through one shared walk, which timings turns into a list and text
 * into descriptions and notes.
 */
#include "core/monitor/edid/VideoTimingBlock.h"

#include "core/monitor/edid/EdidLog.h"
#include "core/monitor/modes/StandardTimingCode.h"
#include "core/monitor/timing/CvtCalculator.h"
#include "core/monitor/timing/CvtCode.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace vx::sys {
namespace {

// Tag, version and the three entry counts come first.
constexpr std::size_t timingPayloadStart = 5;
// The payload ends before the checksum byte: 122 bytes.
constexpr std::size_t timingPayloadEnd = 127;
constexpr std::size_t cvtCodeSize = 3;
constexpr std::size_t standardCodeSize = 2;

// The end is exclusive. With 18-byte descriptors the sixth ends at 113 and fits, while a seventh
// would end at 131 and does not.
bool fits(std::size_t offset, std::size_t size) {
    return offset + size <= timingPayloadEnd;
}

struct Layout {
    std::size_t descriptors;
    std::size_t cvtCodes;
    std::size_t standardCodes;
};

// The counts are taken as stored, up to 255 each; forEachEntry relies on fits to stop at the real
// end of the payload.
Layout layoutOf(const EdidBlock& block) {
    return {block[2], block[3], block[4]};
}

// With two descriptors, the second CVT code (j = 1) starts at 5 + 36 + 3 = 44.
std::size_t cvtOffset(const Layout& layout, std::size_t j) {
    return timingPayloadStart + edidDescriptorSize * layout.descriptors + cvtCodeSize * j;
}

// Uses the declared counts, not the number of entries read. If the descriptors alone overrun the
// payload, the later groups start past its end too, and their walks stop at once.
std::size_t standardOffset(const Layout& layout, std::size_t k) {
    return timingPayloadStart + edidDescriptorSize * layout.descriptors +
           cvtCodeSize * layout.cvtCodes + standardCodeSize * k;
}

CvtCode cvtCodeAt(const EdidBlock& block, std::size_t offset) {
    CvtCode code;
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(offset), cvtCodeSize, code.bytes);
    return code;
}

std::uint16_t standardCodeAt(const EdidBlock& block, std::size_t offset) {
    return static_cast<std::uint16_t>(block[offset] | block[offset + 1] << 8);
}

// Walks the block's entries in their order: every detailed descriptor (its number and bytes),
// every request of every CVT code, and every used standard code decoded; an entry that would
// reach the checksum byte ends the walk of its kind.
template <class OnDescriptor, class OnCvt, class OnStandard>
void forEachEntry(const EdidBlock& block, OnDescriptor onDescriptor, OnCvt onCvt,
                  OnStandard onStandard) {
    const Layout layout = layoutOf(block);
    for (std::size_t i = 0; i < layout.descriptors; ++i) {
        const std::size_t offset = timingPayloadStart + edidDescriptorSize * i;
        if (!fits(offset, edidDescriptorSize))
            break;
        onDescriptor(i, block.data() + offset);
    }
    for (std::size_t j = 0; j < layout.cvtCodes; ++j) {
        const std::size_t offset = cvtOffset(layout, j);
        if (!fits(offset, cvtCodeSize))
            break;
        // One code can stand for several refresh rates, so it may lead to more than one call.
        for (const CvtRequest& request : cvtCodeAt(block, offset).requests())
            onCvt(request);
    }
    for (std::size_t k = 0; k < layout.standardCodes; ++k) {
        const std::size_t offset = standardOffset(layout, k);
        if (!fits(offset, standardCodeSize))
            break;
        const std::uint16_t code = standardCodeAt(block, offset);
        // An unused code is skipped without ending the walk, so used codes behind it are still
        // found.
        if (isStandardTimingUsed(code))
            onStandard(decodeStandardTiming(code));
    }
}

// CVT codes carry 50, 60, 75 and 85 Hz only; a mode at another rate would vanish from the block,
// so it is written as a detailed timing instead.
bool hasCvtRate(std::int32_t refresh) {
    return refresh == 50 || refresh == 60 || refresh == 75 || refresh == 85;
}

// The requests by the kind of entry that carries them.
struct Entries {
    std::vector<CvtRequest> standard;
    std::vector<CvtRequest> cvt;
    std::vector<CvtRequest> detailed;
};

// Tries the smallest entry first: 2 bytes for a standard code, 3 for a CVT code, 18 for a
// descriptor. Each request lands in exactly one group, and input order is kept within it.
Entries entriesOf(const std::vector<CvtRequest>& requests) {
    Entries entries;
    for (const CvtRequest& request : requests) {
        if (encodeStandardTiming(request.width, request.height, request.refresh))
            entries.standard.push_back(request);
        else if (isCvtCodable(request) && hasCvtRate(request.refresh))
            entries.cvt.push_back(request);
        else
            entries.detailed.push_back(request);
    }
    return entries;
}

// Reckons one full entry per request, including detailed ones that generate may later leave out.
// Six detailed, four CVT and one standard request need 108 + 12 + 2 = 122 bytes, which just fits.
bool payloadHolds(const Entries& entries) {
    return edidDescriptorSize * entries.detailed.size() + cvtCodeSize * entries.cvt.size() +
               standardCodeSize * entries.standard.size() <=
           timingPayloadEnd - timingPayloadStart;
}

} // namespace

bool VideoTimingBlock::canHold(const std::vector<CvtRequest>& requests) {
    return payloadHolds(entriesOf(requests));
}

EdidBlock VideoTimingBlock::generate(const std::vector<CvtRequest>& requests) {
    EdidBlock block{};
    block[0] = 0x10;
    block[1] = 0x01;

    const Entries entries = entriesOf(requests);
    // The size is checked before anything is placed, because the writes below do not test the
    // remaining room themselves.
    if (!payloadHolds(entries))
        throw InternalError("Unable to generate VideoTimingBlock - Too many modes", 0);
    const std::vector<CvtRequest>& standard = entries.standard;
    const std::vector<CvtRequest>& cvt = entries.cvt;
    const std::vector<CvtRequest>& detailed = entries.detailed;

    std::size_t offset = timingPayloadStart;
    std::uint8_t descriptors = 0;
    for (const CvtRequest& request : detailed) {
        const VideoTiming timing(request.width, request.height, request.refresh);
        // No active width means that no timing came out of the request; it is left out and not
        // counted.
        if (timing.horizontal.active == 0)
            continue;
        // A value the descriptor cannot carry would be written truncated: a wrong timing.
        if (!Edid::descriptorCanCarry(timing)) {
            VX_LOG_AT(edidLog(), Logger::Warn)
                << "mode " << request.width << "x" << request.height << "@" << request.refresh
                << " does not fit a detailed timing descriptor (" << timing << "): left out";
            continue;
        }
        const EdidDescriptor descriptor = Edid::descriptorFromTiming(timing);
        std::copy(descriptor.begin(), descriptor.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += edidDescriptorSize;
        ++descriptors;
    }
    // Stores what was written, not what was requested: a skipped request still counted here would
    // shift the start of both later groups for the reader.
    block[2] = descriptors;
    const std::uint8_t cvtCount = encodeCvtCodes(cvt, block.data() + offset);
    block[3] = cvtCount;
    offset += cvtCodeSize * cvtCount;
    block[4] = writeStandardTimings(standard, block.data() + offset);
    offset += standardCodeSize * block[4];
    // Clears whatever may lie behind the last counted entry, so the unused payload is zero before
    // the sum is taken.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(offset), block.begin() + timingPayloadEnd,
              0);
    const unsigned sum = std::accumulate(block.begin(), block.begin() + timingPayloadEnd, 0u);
    // Brings the sum of all 128 bytes to 0 modulo 256. An empty request list leaves 0x10 + 0x01 =
    // 17, so the byte becomes 239; the outer mask turns 256 into 0 when the sum is already a
    // multiple of 256.
    block[127] = static_cast<std::uint8_t>((256 - (sum & 0xFF)) & 0xFF);
    return block;
}

bool VideoTimingBlock::isValid() const {
    return block_[0] == 0x10 && block_[1] == 0x01 &&
           (std::accumulate(block_.begin(), block_.end(), 0u) & 0xFF) == 0;
}

// Does not test isValid; Edid::timings does so before calling.
VideoTimings VideoTimingBlock::timings() const {
    VideoTimings list;
    forEachEntry(
        block_,
        [&list](std::size_t, const std::uint8_t* descriptor) {
            list.push_back(Edid::timingFromDescriptor(descriptor));
        },
        [&list](const CvtRequest& request) { list.push_back(VideoTiming::fromCvt(request)); },
        [&list](const StandardTimingSize& size) {
            list.push_back(VideoTiming(size.width, size.height, size.refresh));
        });
    VideoTimingList::sortUnique(list);
    return list;
}

std::string VideoTimingBlock::text(DisplayModeNotes& notes) const {
    std::ostringstream text;
    // A rejected entry is noted with the rate that was calculated for it. Notes are keyed by mode,
    // so a later entry for the same mode replaces the earlier note.
    const auto note = [&notes](const DisplayMode& mode, bool accepted, std::int32_t calculated) {
        notes[mode] = accepted ? DisplayMode::toString(mode)
                               : DisplayMode::toString(mode) + " - rejected: calculated " +
                                     std::to_string(calculated) + "Hz";
    };
    forEachEntry(
        block_,
        [&](std::size_t i, const std::uint8_t* descriptor) {
            text << Edid::timingDescriptorText(descriptor) << "\n";
            const VideoTiming timing = Edid::timingFromDescriptor(descriptor);
            // Depth is fixed at 24 here and in the two callbacks below, so that all three kinds of
            // entry share the same keys.
            const DisplayMode mode = timing.toDisplayMode(24);
            notes[mode] = timing.isValid()
                              ? DisplayMode::toString(mode)
                              : DisplayMode::toString(mode) +
                                    " - rejected: Extended Detailed Timing descriptor #" +
                                    std::to_string(i);
        },
        [&note](const CvtRequest& request) {
            VideoTiming timing;
            const bool accepted = buildCvtTiming(timing, request);
            note({request.width, request.height, 24, request.refresh}, accepted,
                 timing.refreshRate());
        },
        [&note](const StandardTimingSize& size) {
            VideoTiming timing;
            // Cleared first because the refresh rate is read below even when forMode refuses the
            // mode.
            timing.clear();
            const bool accepted =
                VideoTiming::forMode(timing, size.width, size.height, size.refresh);
            note({size.width, size.height, 24, size.refresh}, accepted, timing.refreshRate());
        });
    return text.str();
}

} // namespace vx::sys
