#include "core/monitor/timing/DisplayIdSection.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace vx::sys {
namespace {

constexpr std::size_t blockSize = 128;
constexpr std::size_t dataBlocksStart = 5;
// Tag, revision and payload length.
constexpr std::size_t dataBlockHeaderSize = 3;

} // namespace

DisplayIdSection::DisplayIdSection(const std::uint8_t* block,
                                   std::unique_ptr<VideoTimingParsersFactory> factory) {
    std::copy(block, block + 8, header);
    if (factory)
        readDataBlocks(block, *factory);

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

// Monitors beyond 4K describe their full-resolution modes in later data blocks, so every block
// of the section is read. Blocks lie between byte 5 and the section checksum; one whose payload
// would run past that end (or past the block) is malformed and ends the walk unread.
void DisplayIdSection::readDataBlocks(const std::uint8_t* block,
                                      const VideoTimingParsersFactory& factory) {
    const std::size_t end = std::min<std::size_t>(dataBlocksStart + header[2], blockSize - 1);
    for (std::size_t pos = dataBlocksStart; pos + dataBlockHeaderSize <= end;) {
        const std::size_t payloadBegin = pos + dataBlockHeaderSize;
        const std::size_t payloadEnd = payloadBegin + block[pos + 2];
        if (payloadEnd > end)
            return;
        const std::vector<std::uint8_t> payload(block + payloadBegin, block + payloadEnd);
        const VideoTimingDescriptors found = factory.createParser(block[pos])->parse(payload);
        descriptors_.insert(descriptors_.end(), found.begin(), found.end());
        pos = payloadEnd;
    }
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
