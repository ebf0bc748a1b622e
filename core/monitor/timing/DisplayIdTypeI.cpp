/*
 * Turns the payload of a DisplayID data block into descriptors and each descriptor into a
 * VideoTiming. The block's tag picks the parser, the parser cuts the payload into 20-byte records,
 * and a record keeps its raw bytes and decodes them anew on each call. Multi-byte fields are
 * little-endian and hold their value minus one, so decoding adds one; the flags and the aspect
 * code share byte 3. Field values are not checked while parsing: ones that do not fit together
 * give a timing whose isValid fails.
 */
#include "core/monitor/timing/DisplayIdTypeI.h"

#include <utility>

namespace vx::sys {
namespace {

constexpr std::size_t typeISize = 20;

struct Decoded {
    std::uint16_t hActive, hBlank, hFront, hSync;
    std::uint16_t vActive, vBlank, vFront, vSync;
    bool hPositive, vPositive;
};

const char* stereoSupportText(unsigned bits) {
    static const char* const texts[] = {"No stereo", "No Always stereo", "Mono or stereo",
                                        "RESERVED"};
    // The caller shifts byte 3 right by five, which leaves the preferred bit above the two stereo
    // bits; the mask drops it. 0xA0 >> 5 is 5, and 5 & 3 selects entry 1.
    return texts[bits & 3];
}

const char* aspectText(unsigned code) {
    static const char* const texts[] = {"1:1",   "5:4",   "4:3",     "15:9",       "16:9",
                                        "16:10", "64:27", "256:135", "Not Defined"};
    // The four-bit field can also hold 9 to 15, which must not index the table.
    return code < 9 ? texts[code] : "RESERVED";
}

} // namespace

// Completeness is taken from the size as received, so bytes_ has to be declared ahead of complete_
// and the resize has to come last. After it, offsets 0 to 19 can be read without a check. A longer
// input is cut to 20 bytes and counts as incomplete.
DisplayIdTypeI::DisplayIdTypeI(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), complete_(bytes_.size() == typeISize) {
    // A short descriptor reads as if zero-filled.
    bytes_.resize(typeISize, 0);
}

std::uint16_t DisplayIdTypeI::word(std::size_t offset) const {
    // Low byte first: 0x7F, 0x07 reads as 0x077F, which is 1919. The offset may be at most 18.
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

// Stored as the clock minus one, like every other field of the descriptor.
std::uint32_t DisplayIdTypeI::clockIn10kHz() const {
    return (static_cast<std::uint32_t>(bytes_[0]) | static_cast<std::uint32_t>(bytes_[1]) << 8 |
            static_cast<std::uint32_t>(bytes_[2]) << 16) +
           1;
}

bool DisplayIdTypeI::isComplete() const {
    return complete_;
}

bool DisplayIdTypeI::isPreferred() const {
    return (bytes_[3] & 0x80) != 0;
}

VideoTiming DisplayIdTypeI::videoTiming() const {
    // In kHz, the unit of VideoTiming::pixelClock: a stored 14849 becomes 14850 and then 148500.
    const std::uint32_t clock = clockIn10kHz() * 10u;
    if (bytes_[3] & 0x10)
        return VideoTiming();
    const auto plusOne = [](std::uint16_t value) { return static_cast<std::uint16_t>(value + 1); };
    const std::uint16_t hActive = plusOne(word(4));
    const std::uint16_t hBlank = plusOne(word(6));
    // Bit 15 of this word is the sync polarity and has to go before one is added.
    const std::uint16_t hFront = plusOne(word(8) & 0x7FFF);
    const std::uint16_t hSync = plusOne(word(10));
    const std::uint16_t vActive = plusOne(word(12));
    const std::uint16_t vBlank = plusOne(word(14));
    const std::uint16_t vFront = plusOne(word(16) & 0x7FFF);
    const std::uint16_t vSync = plusOne(word(18));
    const auto hTotal = static_cast<std::uint16_t>(hActive + hBlank);
    const auto vTotal = static_cast<std::uint16_t>(vActive + vBlank);
    const std::string name = std::to_string(hActive) + "x" + std::to_string(vActive) + "@" +
                             std::to_string(refreshRateOf(hTotal, vTotal, clock));
    // The back porch is what the blanking leaves after sync and front porch: 280 - 44 - 88 = 148.
    // If the blanking is too short, the subtraction wraps and the parts add up to more than the
    // total, which Axis::isValid rejects. A set polarity bit means positive, while the timing
    // stores a negative flag, hence the inversion.
    return VideoTiming(name, hTotal, hActive, 0, hSync,
                       static_cast<std::uint16_t>(hBlank - hSync - hFront),
                       static_cast<std::int16_t>(hFront), (word(8) & 0x8000) ? 0 : 1, vTotal,
                       vActive, 0, vSync, static_cast<std::uint16_t>(vBlank - vSync - vFront),
                       static_cast<std::int16_t>(vFront), (word(16) & 0x8000) ? 0 : 1, clock, 0);
}

// Prints the stored fields instead of the timing's, so an interlaced record, whose timing is the
// default one, still shows its values.
std::ostream& DisplayIdTypeI::dump(std::ostream& stream) const {
    const VideoTiming timing = videoTiming();
    // 64 bits wide, because stored clocks above about 4.29 GHz do not fit 32 bits when given in
    // Hz.
    const std::uint64_t clockHz = std::uint64_t{clockIn10kHz()} * 10000u;
    const auto plusOne = [](std::uint16_t value) { return static_cast<std::uint16_t>(value + 1); };
    stream << "Detailed Timing " << DisplayMode::toString(timing.toDisplayMode(24))
           << " (DisplayId's Type I Timing)\n"
           << "===============\n"
           << "Pixel Clock             : " << clockHz << "\n"
           << "hActiveImagePixels      : " << plusOne(word(4)) << "\n"
           << "hBlankPixels            : " << plusOne(word(6)) << "\n"
           << "hOffset (FrontPorch)    : " << plusOne(word(8) & 0x7FFF) << "\n"
           << "hSyncPolarity           : " << ((word(8) & 0x8000) ? "POS" : "NEG") << "\n"
           << "hSyncWidth              : " << plusOne(word(10)) << "\n"
           << "vActiveImageLines       : " << plusOne(word(12)) << "\n"
           << "vBlankLines             : " << plusOne(word(14)) << "\n"
           << "vSyncOffset (FrontPorch): " << plusOne(word(16) & 0x7FFF) << "\n"
           << "vSyncPolarity           : " << ((word(16) & 0x8000) ? "POS" : "NEG") << "\n"
           << "vSyncWidth              : " << plusOne(word(18)) << "\n"
           << "Flags\n"
           << "\tPreferred                     : " << (isPreferred() ? "yes" : "no") << "\n"
           << "\t3D Stereo Support             : " << stereoSupportText(bytes_[3] >> 5) << "\n"
           << "\tInterface Frame Scanning Type : "
           << ((bytes_[3] & 0x10) ? "Interlaced" : "Progressive") << "\n"
           << "\tAspect ratio                  : " << aspectText(bytes_[3] & 0x0F) << "\n"
           << "VideoTiming(" << timing << ")\n";
    return stream;
}

VideoTimingDescriptors DisplayIdTypeIParser::parse(const std::vector<std::uint8_t>& payload) const {
    VideoTimingDescriptors descriptors;
    if (payload.size() % typeISize != 0)
        return descriptors;
    for (std::size_t offset = 0; offset < payload.size(); offset += typeISize)
        descriptors.push_back(std::make_shared<DisplayIdTypeI>(std::vector<std::uint8_t>(
            payload.begin() + static_cast<std::ptrdiff_t>(offset),
            payload.begin() + static_cast<std::ptrdiff_t>(offset + typeISize))));
    return descriptors;
}

std::unique_ptr<VideoTimingParser>
DisplayIdVideoTimingParsersFactory::createParser(std::uint8_t dataBlockTag) const {
    if (dataBlockTag == 0x03)
        return std::make_unique<DisplayIdTypeIParser>();
    // An object and not a null pointer, since DisplayIdSection calls parse on the result without a
    // check.
    return std::make_unique<NullVideoTimingParser>();
}

std::unique_ptr<VideoTimingParsersFactory> makeDisplayIdParsersFactory() {
    return std::make_unique<DisplayIdVideoTimingParsersFactory>();
}

} // namespace vx::sys
