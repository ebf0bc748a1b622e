/*
 * Turns the raw bytes of an EDID into display timings, and timings into display modes and aspect
 * classes. Each source in the base block and its extensions has a reader of its own, and
 * Edid::timings joins their lists in a fixed order before reducing them by mode. The extension
 * readers share one lookup that decides which 128-byte blocks carry a tag; it hands the blocks
 * over unchecked, so the callers here test isValid before using one. A detailed descriptor or mode
 * that yields no usable timing comes back as a cleared timing, not as an error.
 */
#include "core/monitor/edid/Cea861Block.h"
#include "core/monitor/edid/DetailedTimingFields.h"
#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/EdidLog.h"
#include "core/monitor/edid/EstablishedTimingBits.h"
#include "core/monitor/edid/MonitorSpecExtractor.h"
#include "core/monitor/edid/VideoTimingBlock.h"
#include "core/monitor/modes/StandardTimingCode.h"
#include "core/monitor/timing/CvtCalculator.h"
#include "core/monitor/timing/DisplayIdTypeI.h"
#include "core/monitor/timing/TimingsByMode.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <numeric>

namespace vx::sys {
namespace {

void append(VideoTimings& list, const VideoTimings& more) {
    list.insert(list.end(), more.begin(), more.end());
}

// Of the timings of one display mode, only those with the mode's highest VIC stay.
VideoTimings keepHighestVicPerMode(const VideoTimings& list) {
    // The key uses a fixed 24 bits, so colour depth cannot separate timings of one mode. A mode
    // starts at 0 in the map, so when none of its timings has a higher id, all of them stay. With
    // ids 2 and 3 for one mode, only the timing with 3 is kept.
    std::map<DisplayMode, std::uint8_t> highest;
    for (const VideoTiming& timing : list) {
        std::uint8_t& best = highest[timing.toDisplayMode(24)];
        best = std::max(best, timing.standardId());
    }
    // A second pass is needed because the highest id is known only after the whole list was seen;
    // it also preserves the input order.
    VideoTimings kept;
    for (const VideoTiming& timing : list)
        if (timing.standardId() == highest[timing.toDisplayMode(24)])
            kept.push_back(timing);
    return kept;
}

// Returns block numbers from 1 to 7: the 1024-byte image holds the base block and seven
// extensions, so a larger count in byte 126 is cut to what can be read.
std::vector<std::size_t> extensionBlockIndices(const EdidBytes& edid, std::uint8_t tag) {
    std::vector<std::size_t> indices;
    const std::size_t count = edid[126];
    if (count == 0)
        return indices;
    // EDID 1.4 images and those with a single extension are searched by the tag byte that opens
    // each block. Block 1 is tried as a block map only if that finds nothing; other images go
    // straight to the map.
    if ((edid[18] == 1 && edid[19] == 4) || count == 1) {
        for (std::size_t k = 1; k <= std::min<std::size_t>(count, 7); ++k)
            if (edid[k * edidBlockSize] == tag)
                indices.push_back(k);
        if (!indices.empty())
            return indices;
    }
    const std::uint8_t* map = edid.data() + edidBlockSize;
    if (map[0] != 0xF0 || (std::accumulate(map, map + edidBlockSize, 0u) & 0xFF) != 0)
        return indices;
    // Map byte j holds the tag of block j + 1, because the map itself occupies block 1. With a
    // count of 3 and map bytes 1 and 2 equal to 0x02 and 0x70, a search for 0x70 gives block 3.
    for (std::size_t j = 1; j < count && j + 1 <= 7; ++j)
        if (map[j] == tag)
            indices.push_back(j + 1);
    return indices;
}

// The copy has no bounds check of its own; index must stay at 7 or below, as extensionBlockIndices
// ensures.
EdidBlock blockAt(const EdidBytes& edid, std::size_t index) {
    EdidBlock block;
    std::copy_n(edid.begin() + static_cast<std::ptrdiff_t>(index * edidBlockSize), edidBlockSize,
                block.begin());
    return block;
}

} // namespace

VideoTiming Edid::timingFromDescriptor(const std::uint8_t* d) {
    // The clock is stored low byte first in steps of 10 kHz and kept in kHz: bytes 0x02, 0x3A read
    // as 14850 and become 148500.
    const std::uint32_t clock = (d[0] | d[1] << 8) * 10u;
    const DetailedTimingFields f = detailedTimingFields(d);

    VideoTiming timing;
    timing.clear();
    // Only progressive timings with digital separate sync pass: flag bits 4 and 3 both set, bit 7
    // clear. Flags 0x1E pass and make both pulses positive; 0x9E returns the cleared timing.
    if (((f.flags >> 3) & 0x03) != 3 || (f.flags & 0x80))
        return timing;
    timing.pixelClock = clock;
    // The blanking holds a border on each side, the front porch, the sync and the back porch; a
    // set polarity bit is a positive sync pulse.
    const auto axis = [&f](const DetailedTimingAxis& a, std::uint8_t positiveBit) {
        return VideoTiming::Axis{static_cast<std::uint16_t>(a.active + a.blank),
                                 static_cast<std::uint16_t>(a.active),
                                 static_cast<std::uint16_t>(a.border),
                                 static_cast<std::uint16_t>(a.sync),
                                 static_cast<std::uint16_t>(a.backPorch()),
                                 static_cast<std::int16_t>(a.offset),
                                 static_cast<std::uint8_t>((f.flags & positiveBit) ? 0 : 1)};
    };
    timing.horizontal = axis(f.horizontal, 0x02);
    timing.vertical = axis(f.vertical, 0x04);
    // Clock and both axes must be filled before this point, since the id and the refresh rate in
    // the name are worked out from the timing itself.
    timing.vic = timing.standardId();
    timing.name = std::to_string(f.horizontal.active) + "x" + std::to_string(f.vertical.active) +
                  " @ " + std::to_string(timing.refreshRate()) + "Hz EDID";
    return timing;
}

VideoTimings Edid::establishedTimings(const EdidBytes& edid) {
    VideoTimings list;
    // The result follows the table, not the bit values: byte 35 equal to 0x21 lists index 8 for
    // bit 0, then index 0 for bit 5.
    for (const EstablishedTimingBit& entry : establishedTimingBits)
        if (edid[entry.byte] & (1u << entry.bit))
            list.push_back(VideoTiming::standard(entry.index));
    return list;
}

VideoTimings Edid::standardTimings(const EdidBytes& edid) {
    VideoTimings list;
    // The eight two-byte codes fill bytes 38 to 53, first byte low. A code outside the range
    // limits is dropped with a warning, one beyond the input's link clock silently.
    for (std::size_t i = 0; i < 8; ++i) {
        const auto code = static_cast<std::uint16_t>(edid[38 + 2 * i] | edid[39 + 2 * i] << 8);
        if (!isStandardTimingUsed(code))
            continue;
        const StandardTimingSize size = decodeStandardTiming(code);
        const VideoTiming timing(size.width, size.height, size.refresh);
        const bool inRange = withinRangeLimits(edid, timing);
        if (!inRange)
            VX_LOG_AT(edidLog(), Logger::Warn)
                << "standard timing " << timing.shortText() << " (" << timing.name
                << ") is outside the monitor's range limits: dropped";
        if (inRange && withinInputLimits(edid, timing))
            list.push_back(timing);
    }
    return list;
}

// Without range limits, or with an invalid EDID, there is nothing to compare against and the
// timing is accepted.
bool Edid::withinRangeLimits(const EdidBytes& edid, const VideoTiming& timing) {
    const std::uint8_t* limits = rangeLimits(edid);
    if (!limits || !isValid(edid)) {
        VX_LOG_AT(edidLog(), Logger::Info)
            << "no usable range limits: timing " << timing.shortText() << " accepted";
        return true;
    }
    const RangeLimitRates rates = rangeLimitRates(edid);
    const std::int32_t lineRate = timing.horizontalFrequency();
    const std::int32_t refresh = timing.refreshRate();
    // The clock limit is stored in steps of 10 MHz, and the division drops the kHz part: a limit
    // byte of 17 means 170 MHz, so 170999 kHz still passes and 171000 kHz does not.
    return lineRate >= rates.minHorizontal && lineRate <= rates.maxHorizontal &&
           refresh >= rates.minVertical && refresh <= rates.maxVertical &&
           timing.pixelClock / 1000 <= limits[4] * 10u;
}

bool Edid::withinInputLimits(const EdidBytes& edid, const VideoTiming& timing) {
    // Revision 3 cannot be asked for the kind of digital input here, so any digital input counts
    // as single link; revision 4 does so only for DVI. Analog inputs and other revisions are not
    // restricted.
    const bool singleLink = (edid[19] == 3 && isDigitalInput(edid)) ||
                            (edid[19] == 4 && isDigitalInput(edid) && isDviInput(edid));
    return !singleLink || timing.withinSingleLinkClock();
}

std::vector<EdidBlock> Edid::extensionBlocks(const EdidBytes& edid, std::uint8_t tag) {
    std::vector<EdidBlock> blocks;
    for (std::size_t index : extensionBlockIndices(edid, tag))
        blocks.push_back(blockAt(edid, index));
    return blocks;
}

// Sections are returned in block order without a validity check, which is left to the caller.
std::vector<DisplayIdSection> Edid::displayIdSections(const EdidBytes& edid) {
    std::vector<DisplayIdSection> sections;
    for (std::size_t index : extensionBlockIndices(edid, 0x70))
        sections.emplace_back(edid.data() + index * edidBlockSize, makeDisplayIdParsersFactory());
    return sections;
}

namespace {

// The first section that names a usable preferred timing gives it: a section that names none
// (the second section of a tiled or 8K monitor, say) does not hide a later one that does.
VideoTiming displayIdPreferredTiming(const EdidBytes& edid) {
    for (const DisplayIdSection& section : Edid::displayIdSections(edid)) {
        if (!section.isValid())
            continue;
        VideoTiming timing = section.preferredTiming();
        if (timing.isValid())
            return timing;
    }
    return VideoTiming();
}

// The pointer leads into edid, so it must not outlive those bytes; null means that no descriptor
// slot holds a pixel clock.
const std::uint8_t* firstTimingDescriptor(const EdidBytes& edid) {
    for (std::size_t offset : edidDescriptorOffsets)
        if (descriptorHasPixelClock(edid.data() + offset))
            return edid.data() + offset;
    return nullptr;
}

} // namespace

// From revision 4 on the first detailed timing counts as preferred without a flag; earlier
// revisions need bit 1 of byte 24.
bool Edid::firstDetailedTimingIsPreferred(const EdidBytes& edid) {
    return edid[19] >= 4 || (edid[24] & 0x02) != 0;
}

// A valid DisplayID timing wins over the base block. The result can be a cleared timing, so
// callers have to test isValid.
VideoTiming Edid::preferredTiming(const EdidBytes& edid) {
    VideoTiming candidate = displayIdPreferredTiming(edid);
    if (candidate.isValid())
        return candidate;
    const std::uint8_t* descriptor = firstTimingDescriptor(edid);
    if (firstDetailedTimingIsPreferred(edid) && descriptor)
        return timingFromDescriptor(descriptor);
    candidate.clear();
    return candidate;
}

bool Edid::hasPreferredTiming(const EdidBytes& edid) {
    return displayIdPreferredTiming(edid).isValid() ||
           (firstDetailedTimingIsPreferred(edid) && firstTimingDescriptor(edid) != nullptr);
}

VideoTimings Edid::timings(const EdidBytes& edid) {
    const std::vector<EdidBlock> ceaBlocks = extensionBlocks(edid, 0x02);
    VideoTimings list;
    // VIC timings of all CEA blocks are collected before filtering, so a mode that appears in two
    // blocks is still compared across both.
    VideoTimings vicList;
    for (const EdidBlock& block : ceaBlocks) {
        const Cea861Block cea(block);
        if (cea.isValid())
            append(vicList, cea.vicTimings());
    }
    append(list, keepHighestVicPerMode(vicList));
    append(list, establishedTimings(edid));
    for (std::size_t offset : edidDescriptorOffsets)
        if (descriptorHasPixelClock(edid.data() + offset))
            list.push_back(timingFromDescriptor(edid.data() + offset));
    append(list, standardTimings(edid));
    for (const EdidBlock& block : extensionBlocks(edid, 0x10)) {
        const VideoTimingBlock vtb(block);
        if (vtb.isValid())
            append(list, vtb.timings());
    }
    // The CEA blocks are walked a second time because their native timings belong behind the base
    // block and VideoTimingBlock entries, while their VIC timings lead the list. Moving an append
    // changes the order in which firstOfEachMode meets the timings of a mode.
    for (const EdidBlock& block : ceaBlocks) {
        const Cea861Block cea(block);
        if (cea.isValid())
            append(list, cea.nativeTimings());
    }
    for (const DisplayIdSection& section : displayIdSections(edid))
        if (section.isValid())
            append(list, section.timings());

    return VideoTimingList::firstOfEachMode(list);
}

// Looks the mode up without a monitor's list. With adjust false the timing found is returned as it
// is; with adjust true it may be replaced by a CVT timing when its clock is too high for the
// monitor.
VideoTiming Edid::timingForMode(const DisplayMode& mode, const MonitorSpecExtractor& monitor,
                                bool adjust) {
    VideoTiming timing;
    timing.clear();
    if (!VideoTiming::forMode(timing, mode.width, mode.height, mode.refresh)) {
        timing.clear();
        return timing;
    }
    if (!adjust)
        return timing;
    // An invalid monitor is treated as digital without range limits, so the single-link clock is
    // then the only bound.
    const bool valid = monitor.isValid();
    const std::uint8_t* limits = valid ? monitor.rangeLimits() : nullptr;
    const bool digital = valid ? monitor.isDigitalInput() : true;
    if ((digital && !timing.withinSingleLinkClock()) ||
        (limits && timing.pixelClock / 1000 > limits[4] * 10u))
        buildCvtTiming(timing, {mode.width, mode.height, mode.refresh, 1});
    return timing;
}

VideoTiming Edid::timingFromList(const DisplayMode& mode, const VideoTimings& list,
                                 const MonitorSpecExtractor& monitor) {
    // The comparison takes the depth of the requested mode, so depth cannot prevent a match. Only
    // the first match is considered; if it is not valid, the mode is calculated as though it were
    // not listed.
    const auto found = std::find_if(list.begin(), list.end(), [&](const VideoTiming& timing) {
        return timing.toDisplayMode(mode.bitsPerPixel) == mode;
    });
    if (found != list.end() && found->isValid())
        return *found;
    return timingForMode(mode, monitor, true);
}

DisplayModes Edid::modesAtDepth(const VideoTimings& list, std::int32_t bitsPerPixel) {
    DisplayModes modes;
    for (const VideoTiming& timing : list)
        modes.push_back(timing.toDisplayMode(bitsPerPixel));
    DisplayModeList::sortUnique(modes);
    return modes;
}

// Each timing is offered at both 16 and 24 bits per pixel.
DisplayModes displayModesFromTimings(const VideoTimings& list) {
    return DisplayModeList::merged(Edid::modesAtDepth(list, 16), Edid::modesAtDepth(list, 24));
}

std::int32_t aspectRatioClass(std::int32_t width, std::int32_t height) {
    // Cross products avoid division, and 64 bits keep them from overflowing. For 1366 x 768 the
    // errors are 1026, 1624, 774, 6 and 1372, so class 3, 16:9, is chosen.
    const std::int64_t w = width;
    const std::int64_t h = height;
    const std::int64_t errors[5] = {std::llabs(3 * w - 4 * h), std::llabs(4 * w - 5 * h),
                                    std::llabs(9 * w - 15 * h), std::llabs(9 * w - 16 * h),
                                    std::llabs(10 * w - 16 * h)};
    std::int32_t best = 5;
    std::int64_t bestError = 2147483647;
    for (std::int32_t k = 0; k < 5; ++k) {
        // The strict comparison lets the earlier class win a tie: 0 x 0 has five errors of 0 and
        // gives class 0. Class 5 remains only if no error is below the starting bound.
        if (errors[k] < bestError) {
            bestError = errors[k];
            best = k;
        }
    }
    return best;
}

std::string aspectRatioName(std::int32_t aspectClass) {
    // The order must match the errors array in aspectRatioClass, whose result indexes this table;
    // 5 and other outside values give "Unknown".
    static const char* const names[] = {"4:3", "5:4", "15:9", "16:9", "16:10"};
    return aspectClass >= 0 && aspectClass < 5 ? names[aspectClass] : "Unknown";
}

} // namespace vx::sys
