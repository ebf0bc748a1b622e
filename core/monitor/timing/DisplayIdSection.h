#pragma once
// The reading of one DisplayID extension block of an EDID (tag 0x70): the timing descriptors of
// all its data blocks, in block order, and its checksums. Immutable after construction.

#include "core/monitor/modes/DisplayModeNotes.h"
#include "core/monitor/timing/VideoTimingDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::sys {

class DisplayIdSection {
public:
    // block: 128 bytes. The factory is used during construction only.
    DisplayIdSection(const std::uint8_t* block, std::unique_ptr<VideoTimingParsersFactory> factory);

    // Tag 0x70, no further extension, both checksums right and zero padding.
    bool isValid() const;
    // The valid timings of all descriptors, in descriptor order.
    VideoTimings timings() const;
    // The first preferred descriptor with a valid timing; the default timing when none.
    VideoTiming preferredTiming() const;
    // Also records a note per display mode (at 24 bits per pixel) into notes.
    std::string dumpText(DisplayModeNotes& notes) const;

    const VideoTimingDescriptors& descriptors() const { return descriptors_; }

    // Block bytes 0 to 7: tag, version, section length, product type, extension count, first
    // data block's tag, revision and payload length.
    std::uint8_t header[8] = {};
    bool sectionChecksumOk = false;
    bool blockChecksumOk = false;
    bool paddingZero = false;

private:
    void readDataBlocks(const std::uint8_t* block, const VideoTimingParsersFactory& factory);

    VideoTimingDescriptors descriptors_;
};

} // namespace vx::sys
