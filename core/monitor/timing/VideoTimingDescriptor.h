#pragma once
// One parsed timing descriptor of a DisplayID data block, and the parsers that make them.

#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace vx::sys {

class VideoTimingDescriptor {
public:
    virtual VideoTiming videoTiming() const = 0;
    // The descriptor holds all its bytes.
    virtual bool isComplete() const = 0;
    virtual bool isPreferred() const = 0;
    virtual ~VideoTimingDescriptor() = default;
    virtual std::ostream& dump(std::ostream& stream) const = 0;
};

using VideoTimingDescriptors = std::vector<std::shared_ptr<VideoTimingDescriptor>>;

class VideoTimingParser {
public:
    virtual VideoTimingDescriptors parse(const std::vector<std::uint8_t>& payload) const = 0;
    virtual ~VideoTimingParser() = default;
};

// For data blocks whose timings are not understood.
class NullVideoTimingParser : public VideoTimingParser {
public:
    VideoTimingDescriptors parse(const std::vector<std::uint8_t>&) const override { return {}; }
};

class VideoTimingParsersFactory {
public:
    virtual std::unique_ptr<VideoTimingParser> createParser(std::uint8_t dataBlockTag) const = 0;
    virtual ~VideoTimingParsersFactory() = default;
};

} // namespace vx::sys
