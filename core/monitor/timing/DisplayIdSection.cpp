#include "core/monitor/timing/DisplayIdSection.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace vx::sys {
namespace {

constexpr std::size_t blockSize = 128;
constexpr std::size_t payloadStart = 8;

} // namespace

DisplayIdSection::DisplayIdSection(const std::uint8_t* block,
                                   std::unique_ptr<VideoTimingParsersFactory> factory) {
    std::copy(block, block + 8, header);
    const std::size_t payloadLength = std::min<std::size_t>(header[7], blockSize - payloadStart);
    const std::vector<std::uint8_t> payload(block + payloadStart,
                                            block + payloadStart + payloadLength);
    if (factory)
        descriptors_ = factory->createParser(header[5])->parse(payload);

    // The section runs from byte 1 to section length + 5; a length that claims more than the
    // block holds fails the section checksum instead of being read past the block.
    const std::size_t sectionEnd = static_cast<std::size_t>(header[2]) + 5;
    if (sectionEnd < blockSize) {
        const unsigned sum = std::accumulate(block + 1, block + sectionEnd + 1, 0u);
        sectionChecksumOk = (sum & 0xFF) == 0;
        const std::size_t paddingStart = std::min(sectionEnd + 1, blockSize - 1);
        paddingZero = std::all_of(block + paddingStart, block + blockSize - 1,
                                  [](std::uint8_t byte) { return byte == 0; });
    }
    blockChecksumOk = (std::accumulate(block, block + blockSize, 0u) & 0xFF) == 0;
}

bool DisplayIdSection::isValid() const {
    return header[0] == 0x70 && header[4] == 0 && sectionChecksumOk && blockChecksumOk &&
           paddingZero;
}

VideoTimings DisplayIdSection::timings() const {
    VideoTimings list;
    for (const auto& descriptor : descriptors_) {
        VideoTiming timing = descriptor->videoTiming();
        if (timing.isValid())
            list.push_back(std::move(timing));
    }
    return list;
}

VideoTiming DisplayIdSection::preferredTiming() const {
    for (const auto& descriptor : descriptors_) {
        if (!descriptor->isPreferred())
            continue;
        VideoTiming timing = descriptor->videoTiming();
        if (timing.isValid())
            return timing;
    }
    return VideoTiming();
}

std::string DisplayIdSection::dumpText(DisplayModeNotes& notes) const {
    std::ostringstream text;
    text << "Found " << descriptors_.size()
         << " detailed timing descriptors in DisplayId extension\n";
    for (std::size_t i = 0; i < descriptors_.size(); ++i) {
        descriptors_[i]->dump(text) << "\n";
        const VideoTiming timing = descriptors_[i]->videoTiming();
        const DisplayMode mode = timing.toDisplayMode(24);
        notes[mode] = timing.isValid()
                          ? DisplayMode::toString(mode)
                          : DisplayMode::toString(mode) +
                                " - rejected: Detailed Timing descriptor #" + std::to_string(i);
        text << "\n";
    }
    return text.str();
}

} // namespace vx::sys
