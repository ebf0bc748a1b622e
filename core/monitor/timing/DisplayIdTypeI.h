#pragma once
// DisplayID Type I detailed timings (data block tag 0x03): 20 bytes per timing.

#include "core/monitor/timing/VideoTimingDescriptor.h"

#include <memory>

namespace vx::sys {

class DisplayIdTypeI : public VideoTimingDescriptor {
public:
    explicit DisplayIdTypeI(std::vector<std::uint8_t> bytes);

    // The default timing ("Invalid video mode") for an interlaced timing. The clock is the
    // stored value plus one, in units of 10 kHz.
    VideoTiming videoTiming() const override;
    bool isComplete() const override;
    bool isPreferred() const override;
    std::ostream& dump(std::ostream& stream) const override;

private:
    std::uint16_t word(std::size_t offset) const;
    std::uint32_t clockIn10kHz() const;

    std::vector<std::uint8_t> bytes_;
    bool complete_;
};

// Every 20-byte chunk becomes one descriptor; a payload of another length gives none.
class DisplayIdTypeIParser : public VideoTimingParser {
public:
    VideoTimingDescriptors parse(const std::vector<std::uint8_t>& payload) const override;
};

// Tag 3 gives the Type I parser, every other tag the null parser.
class DisplayIdVideoTimingParsersFactory : public VideoTimingParsersFactory {
public:
    std::unique_ptr<VideoTimingParser> createParser(std::uint8_t dataBlockTag) const override;
};

std::unique_ptr<VideoTimingParsersFactory> makeDisplayIdParsersFactory();

} // namespace vx::sys
