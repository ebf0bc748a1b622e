#pragma once
// The raw EDID of a monitor (base block and up to seven extension blocks), and the plain
// functions that read it. Every reading function works on a full 1024-byte image, so that no
// EDID, whatever length it came with, is read past its bytes.

#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/modes/DisplayModeNotes.h"
#include "core/monitor/timing/DisplayIdSection.h"
#include "core/monitor/timing/MonitorSpec.h"
#include "core/monitor/timing/VideoTiming.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys {

class MonitorSpecExtractor;

// The rates of a range-limits descriptor, in Hz and kHz, with the EDID 1.4 offsets for rates
// above 255 applied.
struct RangeLimitRates {
    std::int32_t minVertical;
    std::int32_t maxVertical;
    std::int32_t minHorizontal;
    std::int32_t maxHorizontal;
};

constexpr std::size_t edidBlockSize = 128;
constexpr std::size_t edidCapacity = 1024;
// Where the four 18-byte descriptors of the base block start.
constexpr std::size_t edidDescriptorOffsets[4] = {54, 72, 90, 108};

// A descriptor with a pixel clock is a detailed timing; one without is a display descriptor.
inline bool descriptorHasPixelClock(const std::uint8_t* descriptor) {
    return descriptor[0] != 0 || descriptor[1] != 0;
}
constexpr std::size_t edidDescriptorSize = 18;

// Bytes past an EDID's length are zero.
using EdidBytes = std::array<std::uint8_t, edidCapacity>;
using EdidBlock = std::array<std::uint8_t, edidBlockSize>;
using EdidDescriptor = std::array<std::uint8_t, edidDescriptorSize>;

class Edid {
public:
    // No EDID: length 0.
    Edid();
    // Copies length bytes; throws std::runtime_error "Invalid length of raw EDID data" unless the
    // length is 128 to 1024. Tag, header and checksum are not checked here.
    Edid(const std::uint8_t* data, std::size_t length);

    std::uint32_t length() const { return length_; }
    const EdidBytes& bytes() const { return bytes_; }

    // Two hexadecimal digits per byte (either case); false, with length 0, unless 128 to 1024
    // bytes are spelt.
    bool fromHexText(const std::string& text);
    // Upper-case, length bytes, no separators.
    std::string toHexText() const;
    // True only when every byte was written.
    bool writeFile(const std::string& path) const;
    // "zero.edid" for no EDID, else monitor name "_" identity text ".edid" made safe for a file
    // name ("noName" and "noID" standing in for empty parts).
    std::string fileName() const;
    // Pads monitor names after their line feed with spaces, drops 1600 x 1000 standard timings
    // and corrects the base block's checksum; extension blocks are never changed.
    void fixChecksum();

    // Version 1 with a revision, the header for revisions up to 3, a valid identity, checksums.
    static bool isValid(const EdidBytes& edid);
    // The first three of those steps (no checksum), as the dump reports them.
    static bool isWellFormed(const EdidBytes& edid);
    // The base block and every announced extension block up to block 7 sum to 0.
    static bool checksumsValid(const EdidBytes& edid);
    // The byte 127 that makes the base block sum to 0.
    static std::uint8_t expectedChecksum(const EdidBytes& edid);

    // Display descriptor texts (tag 0xFC name, 0xFF serial, 0xFE other): up to the first 0x00 or
    // 0x0A, at most 13 bytes.
    static std::string descriptorText(const EdidBytes& edid, std::uint8_t tag);
    static std::string monitorName(const EdidBytes& edid);
    static std::vector<std::string> monitorNames(const EdidBytes& edid);
    static std::string serialText(const EdidBytes& edid);
    static MonitorIdentity identity(const EdidBytes& edid);
    static MonitorSpec monitorSpec(const EdidBytes& edid);
    // Byte 5 of the first range-limits descriptor (0xFD), or null; points into edid.
    static const std::uint8_t* rangeLimits(const EdidBytes& edid);
    // The rates of the first range-limits descriptor; all zero when there is none.
    static RangeLimitRates rangeLimitRates(const EdidBytes& edid);
    static bool isDigitalInput(const EdidBytes& edid);
    static bool isDviInput(const EdidBytes& edid);

    // A detailed timing descriptor; cleared unless it is progressive with digital separate sync.
    static VideoTiming timingFromDescriptor(const std::uint8_t* descriptor);
    static VideoTimings establishedTimings(const EdidBytes& edid);
    // The table or CVT timings of the standard timing codes that the range and input limits
    // leave.
    static VideoTimings standardTimings(const EdidBytes& edid);
    static bool withinRangeLimits(const EdidBytes& edid, const VideoTiming& timing);
    static bool withinInputLimits(const EdidBytes& edid, const VideoTiming& timing);
    // Copies of the extension blocks of a tag (0x02, 0x10), directly or through the block map.
    static std::vector<EdidBlock> extensionBlocks(const EdidBytes& edid, std::uint8_t tag);
    static std::vector<DisplayIdSection> displayIdSections(const EdidBytes& edid);
    // EDID 1.4 always names its first detailed timing preferred; earlier revisions say so in
    // feature byte 24 bit 1.
    static bool firstDetailedTimingIsPreferred(const EdidBytes& edid);
    static VideoTiming preferredTiming(const EdidBytes& edid);
    static bool hasPreferredTiming(const EdidBytes& edid);
    // Every timing the monitor announces, one per display mode, the earlier source winning.
    static VideoTimings timings(const EdidBytes& edid);

    // The table or CVT timing of a mode; with adjust, the reduced-blanking variant where a
    // digital single-link input or the range limits' clock would refuse it.
    static VideoTiming timingForMode(const DisplayMode& mode, const MonitorSpecExtractor& monitor,
                                     bool adjust);
    // The first timing of the list that gives the mode, else timingForMode with adjust.
    static VideoTiming timingFromList(const DisplayMode& mode, const VideoTimings& list,
                                      const MonitorSpecExtractor& monitor);
    static DisplayModes modesAtDepth(const VideoTimings& list, std::int32_t bitsPerPixel);

    // The detailed timing descriptor of a timing; fields that do not fit are reported and
    // stored truncated.
    static EdidDescriptor descriptorFromTiming(const VideoTiming& timing);
    // Every field of the timing fits its descriptor field (the clock below 655351 kHz, sizes and
    // blankings below 4096, porches and sync widths within their bits).
    static bool descriptorCanCarry(const VideoTiming& timing);
    // Both modes have a timing by VideoTiming::forMode and the two are equal.
    static bool sameStandardTiming(const DisplayMode& a, const DisplayMode& b);

    // The text report of an EDID.
    static std::string dumpText(const EdidBytes& edid);
    static std::string timingDescriptorText(const std::uint8_t* descriptor);
    // From byte 5 of a range-limits descriptor (13 bytes).
    static std::string rangeLimitsText(const std::uint8_t* limits);
    static std::string videoInputText(std::uint8_t videoInput);
    static std::string featureText(std::uint8_t features, bool digital);

private:
    std::uint32_t length_ = 0;
    EdidBytes bytes_{};
};

// The modes of the timings at 16 and at 24 bits per pixel, sorted and unique.
DisplayModes displayModesFromTimings(const VideoTimings& list);

// The nearest of 4:3 (0), 5:4 (1), 15:9 (2), 16:9 (3) and 16:10 (4); the earlier class wins ties.
std::int32_t aspectRatioClass(std::int32_t width, std::int32_t height);
// "4:3" ... "16:10", "Unknown" for anything else.
std::string aspectRatioName(std::int32_t aspectClass);

// An EDID 1.3 for a display without one: identity, the preferred mode as first detailed timing,
// the other modes as established and standard timings, and a VideoTimingBlock for what does not
// fit the base block. Modes beyond what that block holds are left out with a warning, as are
// timings whose clock the descriptor cannot carry.
void makeEdid(Edid& out, const MonitorSpec& monitor, const DisplayModes& modes,
              const DisplayMode& preferred);

} // namespace vx::sys
