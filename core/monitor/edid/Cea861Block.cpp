/*
 * Reads video timings out of a 128-byte CEA-861 extension block. Byte 2 splits the content: data
 * blocks run from byte 4 up to that offset, and 18-byte detailed timings follow it. Data blocks
 * form a chain in which each header gives the distance to the next, so the block count is taken
 * first and then bounds the second walk that collects timings. The detailed timings are cut out as
 * raw descriptors and decoded by Edid.
 */
#include "core/monitor/edid/Cea861Block.h"

#include "core/monitor/ContractCheck.h"
#include "core/monitor/timing/HdmiVendorBlock.h"

#include <algorithm>
#include <numeric>

namespace vx::sys {
namespace {

// Data blocks and descriptors end before the checksum byte.
constexpr std::size_t contentEnd = 127;
constexpr std::size_t collectionStart = 4;

} // namespace

bool shortVideoDescriptorIsNative(std::uint8_t descriptor) {
    return descriptor >= 129 && descriptor <= 192;
}

std::int32_t shortVideoDescriptorVic(std::uint8_t descriptor) {
    return shortVideoDescriptorIsNative(descriptor) ? descriptor & 0x7F : descriptor;
}

bool Cea861Block::isValid() const {
    return block_[0] == 0x02 && (std::accumulate(block_.begin(), block_.end(), 0u) & 0xFF) == 0;
}

// Each header holds the payload length in its low five bits. A header of 0x43 has 3 payload bytes,
// so the next header is 4 bytes on. An offset of 0 gives no blocks and is not reported.
int Cea861Block::dataBlockCount() const {
    const std::size_t d = descriptorOffset();
    std::size_t pos = 0;
    int count = 0;
    while (pos + collectionStart < d && pos + collectionStart < contentEnd) {
        pos += (block_[collectionStart + pos] & 0x1F) + 1;
        ++count;
    }
    if (d != 0)
        VX_MONITOR_CHECK(pos + collectionStart == d);
    return count;
}

VideoTimings Cea861Block::vicTimings() const {
    VideoTimings timings;
    const int count = dataBlockCount();
    std::size_t pos = 0;
    for (int k = 0; k < count; ++k) {
        // dataBlockCount counted only headers before byte 127, so start is at most 126 and the
        // subtraction below cannot wrap.
        const std::size_t start = collectionStart + pos;
        const std::uint8_t header = block_[start];
        const std::size_t length = header & 0x1F;
        // Only the bytes before the checksum byte belong to the collection.
        const std::size_t available = std::min(length, contentEnd - start - 1);
        if ((header >> 5) == 2) {
            for (std::size_t i = 0; i < available; ++i) {
                const VideoTiming timing =
                    VideoTiming::fromVic(shortVideoDescriptorVic(block_[start + 1 + i]));
                if (timing.isValid())
                    timings.push_back(timing);
            }
        } else if ((header >> 5) == 3) {
            // A five-bit length allows 31 payload bytes, so 32 hold the largest block with its
            // header. A shorter block leaves zeros behind it.
            std::uint8_t dataBlock[32] = {};
            std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(start), available + 1,
                        dataBlock);
            const VideoTimings hdmi = HdmiVendorBlock(dataBlock).vicTimings();
            timings.insert(timings.end(), hdmi.begin(), hdmi.end());
        }
        // Step by the stated length, not the clipped one, to match the walk that made the count.
        pos += length + 1;
    }
    return timings;
}

std::vector<EdidDescriptor> Cea861Block::nativeDescriptors() const {
    std::vector<EdidDescriptor> descriptors;
    const std::size_t d = descriptorOffset();
    // An offset below 4 would point into the block's own header bytes, and 0 means there are no
    // descriptors.
    if (d < collectionStart)
        return descriptors;
    for (std::size_t offset = d; offset + edidDescriptorSize <= contentEnd;
         offset += edidDescriptorSize) {
        // A zero pixel clock is no timing and ends the list; what follows is padding.
        if (block_[offset] == 0 && block_[offset + 1] == 0)
            break;
        EdidDescriptor descriptor;
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(offset), edidDescriptorSize,
                    descriptor.begin());
        descriptors.push_back(descriptor);
    }
    return descriptors;
}

VideoTimings Cea861Block::nativeTimings() const {
    VideoTimings timings;
    for (const EdidDescriptor& descriptor : nativeDescriptors()) {
        VideoTiming timing = Edid::timingFromDescriptor(descriptor.data());
        if (timing.isValid())
            timings.push_back(std::move(timing));
    }
    VideoTimingList::sortUnique(timings);
    return timings;
}

} // namespace vx::sys
